/*
 * Pushes the block's Tx row first, then hands the block to each open transport; an exception from
 * one goes to onError and the other is still tried.
 */
#include "connections/transportsend.h"

#include "connections/vexlinconnection.h"
#include "pipeline/datamodbus.h"
#include "serial/customserialport.h"

void SendToTransports(const QByteArray &data, TVexlinConnection *connection,
                      TAfCustomSerialPort *port,
                      const std::function<void(const std::exception &)> &onError,
                      std::optional<TModbusType> modbus, TModbusDirection direction) {
  NewSentRow(data, modbus, direction)->Push();
  if (connection) {
    try {
      connection->Send(data);
    } catch (const std::exception &error) {
      onError(error);
    }
  }
  // A null or inactive port gets nothing, though the row was already pushed.
  if (port && port->Active()) {
    try {
      port->WriteString(data);
    } catch (const std::exception &error) {
      onError(error);
    }
  }
}
