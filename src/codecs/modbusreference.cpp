/*
 * Converts between Modbus wire addresses and the reference numbers shown to users, per function
 * code. ModbusReferenceBase picks a five-digit and a six-digit base, which are equal for coils.
 * ModbusReferenceNumber and ModbusAddressOfReference convert in each direction through those
 * bases. ModbusReferenceText and ModbusReferenceRanges format the results for display.
 */
#include "codecs/modbusreference.h"

#include "codecs/modbus.h"

namespace {

// The five-digit form stops before the next kind's numbers begin.
constexpr int32_t kShortLast = 9998;
// The largest 16-bit address, so the long form covers every address.
constexpr int32_t kLongLast = 65535;

// True for the coils' {1, 1}, whose numbers need no separate long form.
bool IsCoils(const TModbusReferenceBase &base) {
  return base.Short == base.Long;
}

} // namespace

TModbusReferenceBase ModbusReferenceBase(uint8_t function) {
  switch (function) {
  case MODBUS_INST_Read_Coils:
  case MODBUS_INST_Write_Single_Coil:
  case MODBUS_INST_Write_Multiple_Coils:
    return {1, 1};
  case MODBUS_INST_Read_Discrete_Inputs:
    return {10001, 100001};
  case MODBUS_INST_Read_Input_Registers:
    return {30001, 300001};
  case MODBUS_INST_Read_Holding_Registers:
  case MODBUS_INST_Write_Single_Register:
  case MODBUS_INST_Write_Multiple_Registers:
  case MODBUS_INST_Mask_Write_Register:
  case MODBUS_INST_Read_Write_Multiple_Registers:
  case MODBUS_INST_Read_FIFO_Queue:
    return {40001, 400001};
  default:
    return {};
  }
}

// Holding register address 0 gives 40001 and 9998 gives 49999. From 9999 on the long form applies,
// so 9999 gives 410000.
std::optional<int32_t> ModbusReferenceNumber(uint8_t function, int32_t address) {
  const TModbusReferenceBase base = ModbusReferenceBase(function);
  if (base.Short == 0 || address < 0)
    return std::nullopt;
  return (address <= kShortLast ? base.Short : base.Long) + address;
}

QString ModbusReferenceText(uint8_t function, int32_t number) {
  // Coil numbers are padded to five digits, so 1 becomes 00001; other numbers print unpadded.
  const int width = IsCoils(ModbusReferenceBase(function)) ? 5 : 0;
  return QStringLiteral("%1").arg(number, width, 10, QLatin1Char('0'));
}

std::optional<uint16_t> ModbusAddressOfReference(uint8_t function, int32_t number) {
  const TModbusReferenceBase base = ModbusReferenceBase(function);
  if (base.Short == 0)
    return std::nullopt;
  // Holding register number 40010 fails the long range and gives address 9 from the short one, and
  // 410000 gives 9999. Numbers between the two ranges give nullopt.
  for (const int32_t first : {base.Long, base.Short}) {
    const int32_t last = IsCoils(base) || first == base.Long ? kLongLast : kShortLast;
    if (number >= first && number - first <= last)
      return static_cast<uint16_t>(number - first);
  }
  return std::nullopt;
}

QString ModbusReferenceRanges(uint8_t function) {
  const TModbusReferenceBase base = ModbusReferenceBase(function);
  if (base.Short == 0)
    return {};
  const auto range = [function](int32_t first, int32_t last) {
    return ModbusReferenceText(function, first) + QChar(0x2013) +
           ModbusReferenceText(function, last);
  };
  // Coils list one range, 00001 to 65536; the others list both forms, such as 40001 to 49999 and
  // 400001 to 465536.
  if (IsCoils(base))
    return range(base.Short, base.Short + kLongLast);
  return range(base.Short, base.Short + kShortLast) + QStringLiteral(", ") +
         range(base.Long, base.Long + kLongLast);
}

int32_t ModbusMaxQuantity(uint8_t function) {
  switch (function) {
  case MODBUS_INST_Read_Coils:
  case MODBUS_INST_Read_Discrete_Inputs:
    return 2000;
  case MODBUS_INST_Read_Holding_Registers:
  case MODBUS_INST_Read_Input_Registers:
    return 125;
  case MODBUS_INST_Write_Single_Coil:
  case MODBUS_INST_Write_Single_Register:
    return 1;
  case MODBUS_INST_Write_Multiple_Coils:
    return 1968;
  case MODBUS_INST_Write_Multiple_Registers:
    return 123;
  // 0 for functions that have no quantity limit here.
  default:
    return 0;
  }
}
