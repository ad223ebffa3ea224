/*
 * Builds the protocol tab and passes its values into the parsers held by the shared receiver. Each
 * top-level radio button selects one parser through SetParser. Each field's change handler sets
 * that parser's values, whichever parser is selected. CheckProtocolsControls enables only the
 * controls of the current choice. FramingSettings with ApplyFramingSettings, and ParserName with
 * ApplySettings, carry the state to and from stored settings as values and name strings.
 * SetLineSpeed feeds the serial speed to the Modbus timing and to the speed-derived gap.
 */
#include "app/parserpage.h"

#include "base/ansicodepage.h"
#include "base/pterror.h"
#include "codecs/commandtext.h"
#include "connections/silencetimer.h"
#include "pipeline/receivepath.h"
#include "widgets/dialogs.h"
#include "widgets/endis.h"
#include "widgets/named.h"
#include "widgets/numedit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Top-level parser buttons are made with auto-exclusivity off, so SelectOnly must uncheck the
// others whenever one is clicked.
QRadioButton *Radio(const QString &caption, const char *name) {
  auto *rb = Named(new QRadioButton(caption), name);
  // The three top-level buttons sit in separate panels and uncheck each
  // other in their handlers.
  rb->setAutoExclusive(false);
  return rb;
}

} // namespace

TParserPage::TParserPage(TVexlinReceiver &receiver, TPtDialogs &dialogs, QWidget *parent)
    : QWidget(parent), fReceiver(receiver), fDialogs(dialogs),
      fSilence(new TSilenceTimer(receiver, this)) {
  setObjectName(QStringLiteral("tsProtocol"));
  // A tab too short for all the parsers' settings scrolls rather than
  // squeeze them.
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto *scroll = Named(new QScrollArea, "sbProtocol");
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  outer->addWidget(scroll);
  auto *content = Named(new QWidget, "pnlProtocol");
  scroll->setWidget(content);
  auto *layout = new QVBoxLayout(content);

  rbProtocolPelmar97 = Radio(QStringLiteral("Pelmar"), "rbProtocolPelmar97");
  // Pelmar is the starting choice, and it is also what ParserName reports ("S97") and what
  // ApplySettings falls back to when no other name matches.
  rbProtocolPelmar97->setChecked(true);
  layout->addWidget(rbProtocolPelmar97);

  rbProtocolModbus = Radio(QStringLiteral("Modbus"), "rbProtocolModbus");
  layout->addWidget(rbProtocolModbus);
  grpProtocolModbus = Named(new QGroupBox, "grpProtocolModbus");
  auto *modbusLayout = new QVBoxLayout(grpProtocolModbus);
  auto *typeRow = new QHBoxLayout;
  // These three buttons keep Qt's default auto-exclusivity, so checking one unchecks the other two
  // inside the Modbus group.
  rbProtocolModbusRTU = Named(new QRadioButton(QStringLiteral("RTU")), "rbProtocolModbusRTU");
  rbProtocolModbusASCII = Named(new QRadioButton(QStringLiteral("ASCII")), "rbProtocolModbusASCII");
  rbProtocolModbusTCP = Named(new QRadioButton(QStringLiteral("TCP")), "rbProtocolModbusTCP");
  rbProtocolModbusRTU->setChecked(true);
  for (auto *rb : {rbProtocolModbusRTU, rbProtocolModbusASCII, rbProtocolModbusTCP})
    typeRow->addWidget(rb);
  modbusLayout->addLayout(typeRow);
  // The framing widgets must exist before the connects below, which attach to the tolerance,
  // strict and timeout controls built there.
  BuildModbusFraming(modbusLayout);
  layout->addWidget(grpProtocolModbus);

  rbProtocolCustomParser = Radio(QStringLiteral("Custom parser"), "rbProtocolCustomParser");
  layout->addWidget(rbProtocolCustomParser);
  grpCustomParser = Named(new QGroupBox, "grpCustomParser");
  auto *customLayout = new QVBoxLayout(grpCustomParser);
  auto *sufixRow = new QHBoxLayout;
  rbProtocolCustomParserSufix =
      Named(new QRadioButton(QStringLiteral("Sufix:")), "rbProtocolCustomParserSufix");
  rbProtocolCustomParserSufix->setChecked(true);
  edtProtocolCustomParsertSufix =
      Named(new QLineEdit(QStringLiteral("{0x0D}")), "edtProtocolCustomParsertSufix");
  sufixRow->addWidget(rbProtocolCustomParserSufix);
  sufixRow->addWidget(edtProtocolCustomParsertSufix);
  customLayout->addLayout(sufixRow);
  auto *lengthRow = new QHBoxLayout;
  rbProtocolCustomParserLength =
      Named(new QRadioButton(QStringLiteral("Length:")), "rbProtocolCustomParserLength");
  ieProtocolCustomParserLength = Named(new TIntEdit, "ieProtocolCustomParserLength");
  ieProtocolCustomParserLength->SetMinValue(0);
  ieProtocolCustomParserLength->SetMaxValue(65536);
  ieProtocolCustomParserLength->SetValue(10);
  lblProtocolCustomParserLengthBytes =
      Named(new QLabel(QStringLiteral("Bytes")), "lblProtocolCustomParserLengthBytes");
  lengthRow->addWidget(rbProtocolCustomParserLength);
  lengthRow->addWidget(ieProtocolCustomParserLength);
  lengthRow->addWidget(lblProtocolCustomParserLengthBytes);
  customLayout->addLayout(lengthRow);
  layout->addWidget(grpCustomParser);

  rbProtocolGap = Radio(QStringLiteral("Pauza"), "rbProtocolGap");
  layout->addWidget(rbProtocolGap);
  grpProtocolGap = Named(new QGroupBox, "grpProtocolGap");
  auto *gapLayout = new QVBoxLayout(grpProtocolGap);
  auto *gapRow = new QHBoxLayout;
  ieProtocolGap = Named(new TIntEdit, "ieProtocolGap");
  ieProtocolGap->SetMinValue(0);
  // The gap can reach a billion ms; ieProtocolGapChange widens it to int64_t before scaling by
  // kArrivalPerMs, so the product does not overflow int.
  ieProtocolGap->SetMaxValue(1000000000);
  ieProtocolGap->SetValue(5);
  lblProtocolGapMs = Named(new QLabel(QStringLiteral("ms")), "lblProtocolGapMs");
  gapRow->addWidget(ieProtocolGap);
  gapRow->addWidget(lblProtocolGapMs);
  gapRow->addStretch(1);
  gapLayout->addLayout(gapRow);
  chkProtocolGapChars =
      Named(new QCheckBox(QStringLiteral("3,5 znaku podle rychlosti")), "chkProtocolGapChars");
  gapLayout->addWidget(chkProtocolGapChars);
  layout->addWidget(grpProtocolGap);

  rbProtocolLengthField = Radio(QStringLiteral("Délková položka"), "rbProtocolLengthField");
  layout->addWidget(rbProtocolLengthField);
  grpProtocolLengthField = Named(new QGroupBox, "grpProtocolLengthField");
  auto *fieldLayout = new QGridLayout(grpProtocolLengthField);
  // Each call appends a label in column 0 and its field in column 1 on the grid's next row, so the
  // rows appear in call order.
  auto addRow = [fieldLayout](const QString &caption, const char *name, QWidget *field) {
    const int row = fieldLayout->rowCount();
    fieldLayout->addWidget(Named(new QLabel(caption), name), row, 0);
    fieldLayout->addWidget(field, row, 1);
  };
  edtProtocolLengthFieldStart = Named(new QLineEdit, "edtProtocolLengthFieldStart");
  addRow(QStringLiteral("Začátek:"), "lblProtocolLengthFieldStart", edtProtocolLengthFieldStart);
  ieProtocolLengthFieldOffset = Named(new TIntEdit, "ieProtocolLengthFieldOffset");
  ieProtocolLengthFieldOffset->SetMinValue(0);
  ieProtocolLengthFieldOffset->SetMaxValue(65535);
  addRow(QStringLiteral("Pozice:"), "lblProtocolLengthFieldOffset", ieProtocolLengthFieldOffset);
  cbProtocolLengthFieldSize = Named(new QComboBox, "cbProtocolLengthFieldSize");
  // Only sizes 1, 2 and 4 are offered; LengthFieldChange and FramingSettings read the chosen text
  // back with toInt.
  cbProtocolLengthFieldSize->addItems(
      {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("4")});
  addRow(QStringLiteral("Velikost:"), "lblProtocolLengthFieldSize", cbProtocolLengthFieldSize);
  auto *orderRow = new QHBoxLayout;
  rbProtocolLengthFieldBigEndian =
      Named(new QRadioButton(QStringLiteral("MSB první")), "rbProtocolLengthFieldBigEndian");
  rbProtocolLengthFieldLittleEndian =
      Named(new QRadioButton(QStringLiteral("LSB první")), "rbProtocolLengthFieldLittleEndian");
  rbProtocolLengthFieldBigEndian->setChecked(true);
  orderRow->addWidget(rbProtocolLengthFieldBigEndian);
  orderRow->addWidget(rbProtocolLengthFieldLittleEndian);
  // The byte-order buttons share one row spanning both grid columns, below the fields added so
  // far.
  fieldLayout->addLayout(orderRow, fieldLayout->rowCount(), 0, 1, 2);
  ieProtocolLengthFieldAdd = Named(new TIntEdit, "ieProtocolLengthFieldAdd");
  // The added amount may be negative, from -65536 to 65536.
  ieProtocolLengthFieldAdd->SetMinValue(-65536);
  ieProtocolLengthFieldAdd->SetMaxValue(65536);
  addRow(QStringLiteral("Přičíst:"), "lblProtocolLengthFieldAdd", ieProtocolLengthFieldAdd);
  layout->addWidget(grpProtocolLengthField);
  layout->addStretch(1);

  auto *pnlMaxBufferSettings = Named(new QWidget, "pnlMaxBufferSettings");
  auto *maxLayout = new QVBoxLayout(pnlMaxBufferSettings);
  auto *maxRow = new QHBoxLayout;
  maxRow->addWidget(Named(new QLabel(QStringLiteral("Maximální délka paketu:")), "lblMaxLen"));
  ieMaxLen = Named(new TIntEdit, "ieMaxLen");
  ieMaxLen->SetMinValue(0);
  ieMaxLen->SetMaxValue(65536);
  // The value goes to TVexlinParser::MaxLength through the class name, so one limit serves every
  // parser, whichever is selected.
  ieMaxLen->SetValue(1024);
  maxRow->addWidget(ieMaxLen);
  maxRow->addWidget(Named(new QLabel(QStringLiteral("B")), "lblBytes"));
  maxLayout->addLayout(maxRow);
  auto *info = Named(
      new QLabel(QStringLiteral(
          "Tato hodnota slouží pro ošetření přetečení přijímacího bufferu. V případě, že velkost "
          "nerozpoznaných přijatých dat přesáhne tuto hodnotu, jsou data prohlášena za binární a "
          " buffer je smazán. Nastavení protokolu nemá na význam vliv.")),
      "lblMaxBufferInfo");
  info->setWordWrap(true);
  maxLayout->addWidget(info);
  layout->addWidget(pnlMaxBufferSettings);

  connect(rbProtocolPelmar97, &QRadioButton::clicked, this, &TParserPage::rbProtocolPelmar97Click);
  connect(rbProtocolModbus, &QRadioButton::clicked, this, &TParserPage::rbProtocolModbusClick);
  connect(rbProtocolCustomParser, &QRadioButton::clicked, this,
          &TParserPage::rbProtocolCustomParserClick);
  connect(rbProtocolCustomParserSufix, &QRadioButton::clicked, this,
          &TParserPage::rbProtocolCustomParserSufixClick);
  connect(rbProtocolCustomParserLength, &QRadioButton::clicked, this,
          &TParserPage::rbProtocolCustomParserLengthClick);
  connect(edtProtocolCustomParsertSufix, &QLineEdit::textChanged, this,
          &TParserPage::edtProtocolCustomParsertSufixChange);
  connect(ieProtocolCustomParserLength, &QLineEdit::textChanged, this,
          &TParserPage::ieProtocolCustomParserLengthChange);
  connect(ieMaxLen, &QLineEdit::textChanged, this, &TParserPage::ieMaxLenChange);
  for (auto *rb : {rbProtocolModbusRTU, rbProtocolModbusASCII, rbProtocolModbusTCP})
    connect(rb, &QRadioButton::clicked, this, &TParserPage::rbProtocolModbusTypeClick);
  connect(ieProtocolModbusTolerance, &QLineEdit::textChanged, this,
          &TParserPage::ModbusFramingChange);
  connect(chkProtocolModbusStrict, &QCheckBox::toggled, this, &TParserPage::ModbusFramingChange);
  // The timeout is not applied here; it is emitted, and the window's SetModbusTimeout listens for
  // it to reset the pairing deadlines.
  connect(ieProtocolModbusTimeout, &QLineEdit::textChanged, this,
          [this] { emit modbusTimeoutChanged(ieProtocolModbusTimeout->GetValue()); });
  connect(rbProtocolGap, &QRadioButton::clicked, this, &TParserPage::rbProtocolGapClick);
  connect(rbProtocolLengthField, &QRadioButton::clicked, this,
          &TParserPage::rbProtocolLengthFieldClick);
  connect(ieProtocolGap, &QLineEdit::textChanged, this, &TParserPage::ieProtocolGapChange);
  // Toggling speed-derived gaps must both recompute the pause and enable or disable the
  // millisecond field.
  connect(chkProtocolGapChars, &QCheckBox::toggled, this, [this] {
    ieProtocolGapChange();
    CheckProtocolsControls();
  });
  connect(edtProtocolLengthFieldStart, &QLineEdit::textChanged, this,
          &TParserPage::LengthFieldChange);
  connect(ieProtocolLengthFieldOffset, &QLineEdit::textChanged, this,
          &TParserPage::LengthFieldChange);
  connect(cbProtocolLengthFieldSize, &QComboBox::currentIndexChanged, this,
          &TParserPage::LengthFieldChange);
  // Only the big-endian button is connected: checking the little-endian one unchecks it, which
  // also emits toggled, so one connection covers both.
  connect(rbProtocolLengthFieldBigEndian, &QRadioButton::toggled, this,
          &TParserPage::LengthFieldChange);
  connect(ieProtocolLengthFieldAdd, &QLineEdit::textChanged, this, &TParserPage::LengthFieldChange);

  // The fields' values reach the parsers now, as the window is set up.
  edtProtocolCustomParsertSufixChange();
  ieProtocolCustomParserLengthChange();
  ieMaxLenChange();
  ieProtocolGapChange();
  LengthFieldChange();
  ModbusFramingChange();
  // At start only Pelmar is checked, so this disables every group's inner controls.
  CheckProtocolsControls();
}

void TParserPage::BuildModbusFraming(QBoxLayout *modbusLayout) {
  auto *grid = new QGridLayout;
  // Builds a millisecond field limited to 0..max and starting at the given value.
  auto msEdit = [](const char *name, int max, int value) {
    auto *edit = Named(new TIntEdit, name);
    edit->SetMinValue(0);
    edit->SetMaxValue(max);
    edit->SetValue(value);
    return edit;
  };
  // A default-constructed TFramingSettings supplies the starting values, so the fields begin at
  // the same values FramingSettings would return by default.
  const TFramingSettings defaults;
  lblProtocolModbusTolerance =
      Named(new QLabel(QStringLiteral("Tolerance:")), "lblProtocolModbusTolerance");
  ieProtocolModbusTolerance =
      msEdit("ieProtocolModbusTolerance", TFramingSettings::kMaxModbusToleranceMs,
             defaults.ModbusToleranceMs);
  lblProtocolModbusToleranceMs =
      Named(new QLabel(QStringLiteral("ms")), "lblProtocolModbusToleranceMs");
  const QString toleranceHint =
      QStringLiteral("Jak dlouho čeká rámec RTU se známou délkou na opožděné bajty "
                     "(např. 16 ms latence převodníku USB)");
  lblProtocolModbusTolerance->setToolTip(toleranceHint);
  ieProtocolModbusTolerance->setToolTip(toleranceHint);
  grid->addWidget(lblProtocolModbusTolerance, 0, 0);
  grid->addWidget(ieProtocolModbusTolerance, 0, 1);
  grid->addWidget(lblProtocolModbusToleranceMs, 0, 2);
  chkProtocolModbusStrict =
      Named(new QCheckBox(QStringLiteral("Přesně 1,5/3,5 znaku")), "chkProtocolModbusStrict");
  chkProtocolModbusStrict->setToolTip(
      QStringLiteral("Rámec RTU končí při pauze 1,5 a 3,5 znaku podle normy, takže jsou vidět "
                     "chyby na lince"));
  grid->addWidget(chkProtocolModbusStrict, 1, 0, 1, 3);
  lblProtocolModbusTimeout =
      Named(new QLabel(QStringLiteral("Odpověď do:")), "lblProtocolModbusTimeout");
  ieProtocolModbusTimeout = msEdit("ieProtocolModbusTimeout", TFramingSettings::kMaxModbusTimeoutMs,
                                   defaults.ModbusTimeoutMs);
  lblProtocolModbusTimeoutMs =
      Named(new QLabel(QStringLiteral("ms")), "lblProtocolModbusTimeoutMs");
  const QString timeoutHint = QStringLiteral(
      "Dotaz, na který do této doby nepřijde odpověď, je označen jako nezodpovězený (0 = vypnuto)");
  lblProtocolModbusTimeout->setToolTip(timeoutHint);
  ieProtocolModbusTimeout->setToolTip(timeoutHint);
  grid->addWidget(lblProtocolModbusTimeout, 2, 0);
  grid->addWidget(ieProtocolModbusTimeout, 2, 1);
  grid->addWidget(lblProtocolModbusTimeoutMs, 2, 2);
  // The empty stretch column takes the spare width, keeping the edits and their unit labels
  // narrow.
  grid->setColumnStretch(3, 1);
  modbusLayout->addLayout(grid);
}

void TParserPage::ModbusFramingChange() {
  TVexlinParser_Modbus &parser = fReceiver.fVexlinParser_Modbus;
  // Milliseconds become arrival units through int64_t, e.g. 16 ms is 16 * kArrivalPerMs.
  parser.SetTolerance(int64_t{ieProtocolModbusTolerance->GetValue()} * kArrivalPerMs);
  parser.SetStrict(chkProtocolModbusStrict->isChecked());
}

// Checks the chosen button and unchecks the other four, standing in for the auto-exclusivity
// turned off in Radio.
void TParserPage::SelectOnly(QRadioButton *choice) {
  for (QRadioButton *rb : {rbProtocolPelmar97, rbProtocolModbus, rbProtocolCustomParser,
                           rbProtocolGap, rbProtocolLengthField})
    rb->setChecked(rb == choice);
}

void TParserPage::rbProtocolPelmar97Click() {
  SelectOnly(rbProtocolPelmar97);
  CheckProtocolsControls();
  fReceiver.SetParser(&fReceiver.fVexlinParser_Pelmar);
}

void TParserPage::rbProtocolModbusClick() {
  SelectOnly(rbProtocolModbus);
  // The type is pushed to the Modbus parser before it is selected, so it starts with the type now
  // shown.
  rbProtocolModbusTypeClick();
  CheckProtocolsControls();
  fReceiver.SetParser(&fReceiver.fVexlinParser_Modbus);
}

void TParserPage::rbProtocolModbusTypeClick() {
  const TModbusType type = SelectedModbusType();
  fReceiver.fVexlinParser_Modbus.SetModbusType(type);
  CheckProtocolsControls();
  emit modbusTypeChanged(type);
}

TModbusType TParserPage::SelectedModbusType() const {
  // TCP is tested first, then ASCII; with neither checked the type is RTU.
  return rbProtocolModbusTCP->isChecked()     ? mbtTCP
         : rbProtocolModbusASCII->isChecked() ? mbtASCII
                                              : mbtRTU;
}

std::optional<TModbusType> TParserPage::ModbusParserType() const {
  // Empty unless Modbus is the selected parser; the responder passes this to SendModbus.
  if (!rbProtocolModbus->isChecked())
    return std::nullopt;
  return SelectedModbusType();
}

void TParserPage::rbProtocolGapClick() {
  SelectOnly(rbProtocolGap);
  ieProtocolGapChange();
  CheckProtocolsControls();
  fReceiver.SetParser(&fReceiver.fVexlinParser_Gap);
}

void TParserPage::rbProtocolLengthFieldClick() {
  SelectOnly(rbProtocolLengthField);
  LengthFieldChange();
  CheckProtocolsControls();
  fReceiver.SetParser(&fReceiver.fVexlinParser_LengthField);
}

void TParserPage::ieProtocolGapChange() {
  if (chkProtocolGapChars->isChecked()) {
    // The pause comes from fLineSpeed through RtuPause and is shown rounded up to whole ms: a
    // pause of 1.2 * kArrivalPerMs shows as (1.2k + k - 1) / k = 2.
    const int64_t pause = TVexlinParser_Modbus::RtuPause(fLineSpeed);
    fReceiver.fVexlinParser_Gap.SetPause(pause);
    // The field shows what the speed gives, in whole milliseconds.
    const QSignalBlocker quiet(ieProtocolGap);
    ieProtocolGap->SetValue(static_cast<int>((pause + kArrivalPerMs - 1) / kArrivalPerMs));
    return;
  }
  // Without the speed option, the typed milliseconds are scaled to arrival units.
  fReceiver.fVexlinParser_Gap.SetPause(int64_t{ieProtocolGap->GetValue()} * kArrivalPerMs);
}

void TParserPage::LengthFieldChange() {
  TLengthFieldFormat format;
  // If the start text does not convert, Start keeps the value a fresh TLengthFieldFormat gives it,
  // and the format is still applied.
  ConvertField(edtProtocolLengthFieldStart, format.Start);
  format.Offset = ieProtocolLengthFieldOffset->GetValue();
  format.Size = cbProtocolLengthFieldSize->currentText().toInt();
  format.BigEndian = rbProtocolLengthFieldBigEndian->isChecked();
  format.Add = ieProtocolLengthFieldAdd->GetValue();
  fReceiver.fVexlinParser_LengthField.SetFormat(format);
}

void TParserPage::SetLineSpeed(int baudrate) {
  // The speed is kept for later gap recomputation; ieProtocolGapChange changes the gap parser only
  // when the speed option is checked.
  fLineSpeed = baudrate;
  fReceiver.fVexlinParser_Modbus.SetBaudrate(baudrate);
  ieProtocolGapChange();
}

void TParserPage::BytesArrived() {
  fSilence->Arrived();
}

TFramingSettings TParserPage::FramingSettings() const {
  TFramingSettings s;
  s.GapMs = ieProtocolGap->GetValue();
  s.GapChars = chkProtocolGapChars->isChecked();
  s.LengthFieldStart = edtProtocolLengthFieldStart->text();
  s.LengthFieldOffset = ieProtocolLengthFieldOffset->GetValue();
  s.LengthFieldSize = cbProtocolLengthFieldSize->currentText().toInt();
  s.LengthFieldLittleEndian = rbProtocolLengthFieldLittleEndian->isChecked();
  s.LengthFieldAdd = ieProtocolLengthFieldAdd->GetValue();
  s.ModbusToleranceMs = ieProtocolModbusTolerance->GetValue();
  s.ModbusStrict = chkProtocolModbusStrict->isChecked();
  s.ModbusTimeoutMs = ieProtocolModbusTimeout->GetValue();
  return s;
}

void TParserPage::ApplyFramingSettings(const TFramingSettings &s) {
  ieProtocolGap->SetValue(s.GapMs);
  chkProtocolGapChars->setChecked(s.GapChars);
  edtProtocolLengthFieldStart->setText(s.LengthFieldStart);
  ieProtocolLengthFieldOffset->SetValue(s.LengthFieldOffset);
  const int sizeIndex = cbProtocolLengthFieldSize->findText(QString::number(s.LengthFieldSize));
  // findText gives -1 for a size not in the list; max turns that into index 0, which is size 1.
  cbProtocolLengthFieldSize->setCurrentIndex(std::max(0, sizeIndex));
  (s.LengthFieldLittleEndian ? rbProtocolLengthFieldLittleEndian : rbProtocolLengthFieldBigEndian)
      ->setChecked(true);
  ieProtocolLengthFieldAdd->SetValue(s.LengthFieldAdd);
  ieProtocolModbusTolerance->SetValue(s.ModbusToleranceMs);
  chkProtocolModbusStrict->setChecked(s.ModbusStrict);
  ieProtocolModbusTimeout->SetValue(s.ModbusTimeoutMs);
  // Setting a widget to the value it already has emits no change signal, so the parsers are
  // updated explicitly here.
  ieProtocolGapChange();
  LengthFieldChange();
  ModbusFramingChange();
}

void TParserPage::rbProtocolCustomParserClick() {
  SelectOnly(rbProtocolCustomParser);
  // Re-selects whichever sub-parser is checked; its click handler sets the parser and refreshes
  // the controls. If neither is checked, neither happens.
  if (rbProtocolCustomParserSufix->isChecked())
    rbProtocolCustomParserSufixClick();
  else if (rbProtocolCustomParserLength->isChecked())
    rbProtocolCustomParserLengthClick();
}

void TParserPage::rbProtocolCustomParserSufixClick() {
  fReceiver.SetParser(&fReceiver.fVexlinParser_Sufix);
  edtProtocolCustomParsertSufixChange();
  CheckProtocolsControls();
}

void TParserPage::rbProtocolCustomParserLengthClick() {
  fReceiver.SetParser(&fReceiver.fVexlinParser_Length);
  ieProtocolCustomParserLengthChange();
  CheckProtocolsControls();
}

bool TParserPage::ConvertField(QLineEdit *field, QByteArray &bytes) {
  QPalette palette = field->palette();
  bool converted = false;
  try {
    // The result is assigned only if ConvertToBinnaryEx returns. On EPtError, bytes keeps its old
    // content, the field turns pink and a balloon shows the message.
    bytes = ConvertToBinnaryEx(AnsiFromText(field->text()), true);
    palette.setColor(QPalette::Base, QApplication::palette().color(QPalette::Base));
    fDialogs.ShowBalloon(field, QString(), QString());
    converted = true;
  } catch (const EPtError &e) {
    palette.setColor(QPalette::Base, QColor(0xFF, 0xEF, 0xEF));
    fDialogs.ShowBalloon(field, InputErrorTitle(), e.Message());
  }
  field->setPalette(palette);
  return converted;
}

void TParserPage::edtProtocolCustomParsertSufixChange() {
  // The suffix keeps its previous value until the text converts again.
  if (QByteArray sufix; ConvertField(edtProtocolCustomParsertSufix, sufix))
    fReceiver.fVexlinParser_Sufix.SetSufix(sufix);
}

void TParserPage::ieProtocolCustomParserLengthChange() {
  fReceiver.fVexlinParser_Length.SetDataLength(ieProtocolCustomParserLength->GetValue());
}

void TParserPage::ieMaxLenChange() {
  // The limit is written on every change, so typing through intermediate values applies each one.
  TVexlinParser::MaxLength = ieMaxLen->GetValue();
}

void TParserPage::CheckProtocolsControls() {
  const bool modbus = rbProtocolModbus->isChecked();
  EnDis({rbProtocolModbusRTU, rbProtocolModbusASCII, rbProtocolModbusTCP, lblProtocolModbusTimeout,
         ieProtocolModbusTimeout, lblProtocolModbusTimeoutMs},
        modbus);
  // Only RTU frames by time.
  EnDis({lblProtocolModbusTolerance, ieProtocolModbusTolerance, lblProtocolModbusToleranceMs,
         chkProtocolModbusStrict},
        modbus && rbProtocolModbusRTU->isChecked());
  const bool gap = rbProtocolGap->isChecked();
  EnDis({chkProtocolGapChars, lblProtocolGapMs}, gap);
  // The millisecond field is editable only while the gap is not derived from the line speed.
  EnDis({ieProtocolGap}, gap && !chkProtocolGapChars->isChecked());
  EnDis({edtProtocolLengthFieldStart, ieProtocolLengthFieldOffset, cbProtocolLengthFieldSize,
         rbProtocolLengthFieldBigEndian, rbProtocolLengthFieldLittleEndian,
         ieProtocolLengthFieldAdd},
        rbProtocolLengthField->isChecked());
  const bool custom = rbProtocolCustomParser->isChecked();
  EnDis({rbProtocolCustomParserSufix, rbProtocolCustomParserLength}, custom);
  EnDis({edtProtocolCustomParsertSufix}, custom && rbProtocolCustomParserSufix->isChecked());
  EnDis({ieProtocolCustomParserLength, lblProtocolCustomParserLengthBytes},
        custom && rbProtocolCustomParserLength->isChecked());
}

// The checks run in a fixed order; with none checked, the name is "S97", Pelmar's.
QString TParserPage::ParserName() const {
  if (rbProtocolModbus->isChecked())
    return QStringLiteral("Modbus");
  if (rbProtocolGap->isChecked())
    return QStringLiteral("Gap");
  if (rbProtocolLengthField->isChecked())
    return QStringLiteral("LengthField");
  if (rbProtocolCustomParser->isChecked())
    return QStringLiteral("CustomParser");
  return QStringLiteral("S97");
}

QString TParserPage::ModbusTypeName() const {
  if (rbProtocolModbusTCP->isChecked())
    return QStringLiteral("TCP");
  if (rbProtocolModbusASCII->isChecked())
    return QStringLiteral("ASCII");
  return QStringLiteral("RTU");
}

QString TParserPage::CustomTypeName() const {
  // Anything but the length choice reports as "Sufix".
  return rbProtocolCustomParserLength->isChecked() ? QStringLiteral("Length")
                                                   : QStringLiteral("Sufix");
}

void TParserPage::ApplySettings(const QString &parser, const QString &modbusType,
                                const QString &customType, const QString &sufix, int length,
                                int maxLength) {
  // Values are compared exactly; anything else selects the group's default.
  if (customType == QLatin1String("Length")) {
    rbProtocolCustomParserLength->setChecked(true);
    // The sub-click handlers select a custom parser here for the moment; the top-level branch at
    // the end decides the parser finally used.
    rbProtocolCustomParserLengthClick();
  } else {
    rbProtocolCustomParserSufix->setChecked(true);
    rbProtocolCustomParserSufixClick();
  }
  edtProtocolCustomParsertSufix->setText(sufix);
  ieProtocolCustomParserLength->SetValue(length);
  ieMaxLen->SetValue(maxLength);
  // The handlers are called directly because setText and SetValue emit nothing when the value is
  // unchanged.
  edtProtocolCustomParsertSufixChange();
  ieProtocolCustomParserLengthChange();
  ieMaxLenChange();
  if (modbusType == QLatin1String("TCP"))
    rbProtocolModbusTCP->setChecked(true);
  else if (modbusType == QLatin1String("ASCII"))
    rbProtocolModbusASCII->setChecked(true);
  else
    rbProtocolModbusRTU->setChecked(true);
  // Pushes the type to the Modbus parser and emits modbusTypeChanged even when Modbus is not the
  // parser chosen below.
  rbProtocolModbusTypeClick();
  if (parser == QLatin1String("CustomParser"))
    rbProtocolCustomParserClick();
  else if (parser == QLatin1String("Modbus"))
    rbProtocolModbusClick();
  else if (parser == QLatin1String("Gap"))
    rbProtocolGapClick();
  else if (parser == QLatin1String("LengthField"))
    rbProtocolLengthFieldClick();
  else
    rbProtocolPelmar97Click();
}
