#!/usr/bin/python3
"""Modbus RTU on the links engineers really use, for the tests.

  rtu_links.py relay SEED BAUD [TAPS]
      A pymodbus RTU server behind a relay that passes every frame on as a
      USB serial adapter does: in two pieces, the last 1-3 bytes or the
      bytes after a random point held back for 1-40 ms. Prints "CLIENT path"
      (the pty a master opens) and "TAP path" for each of TAPS (default 1)
      ptys that get a copy of both directions as it is passed on; then, per
      frame passed on, "F C|S hex cut held_ms" (from the client or the
      server; cut: the bytes of the first piece).

  rtu_links.py master SEED COUNT UNIT BAUD
      A raw master of its own (frames and CRC made here) that sends COUNT
      random read requests (functions 01-04, units 1-247, addresses and
      counts within the protocol's limits, one in 40 made ambiguous on
      purpose) to a device of unit UNIT on the pty "DEVICE path", with a
      copy of both directions on "TAP path", never faster than a line of
      BAUD carries them. It starts on a line "GO" on its standard input.

  rtu_links.py tcp SEED COUNT UNIT
      The same master as a TCP server on 127.0.0.1 ("PORT n") that waits
      for one connection and sends each request in 1-4 segments with 0-50 ms
      between them.

"SEED n" comes first, "READY" once the far ends may open. A master prints
"Q hex" for every request and "A hex" for every answer in the order they
crossed the line, then "DONE sent answered unanswered wrong" (wrong: an
answer that is not the one the device's table gives). The relay ends when
its standard input closes.

The device's table the master expects (the test writes the same): every
table from address 0 to TABLE_END - 1, registers holding REGISTER(a), coils
and inputs BIT(a); beyond it exception 02.
"""

import asyncio
import os
import random
import select
import socket
import sys
import threading
import time

from modbus_peer import context, raw_pty, say

TABLE_END = 800


def register(address, function):
    return (address * 7 + function * 1000 + 3) & 0xFFFF


def bit(address, function):
    return (address * 5 + function) % 3 == 0


def crc16(data):
    crc = 0xFFFF
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def framed(message):
    crc = crc16(message)
    return bytes(message) + bytes((crc & 0xFF, crc >> 8))


# --- the relay --------------------------------------------------------------

# Bytes that follow within this pause belong to the frame being read: the
# master and the server write a frame at once.
COLLECT_S = 0.003


class HoldingRelay:
    """Passes frames between the client's and the server's pty in two pieces."""

    def __init__(self, rng, baud, taps):
        self.rng = rng
        self.baud = baud
        self.client = raw_pty()
        self.server = raw_pty()
        self.taps = [raw_pty() for _ in range(taps)]
        self.stopped = False

    def frame(self, fd):
        data = bytearray()
        while True:
            try:
                data += os.read(fd, 4096)
            except (BlockingIOError, OSError):
                pass
            if not select.select([fd], [], [], COLLECT_S)[0]:
                return bytes(data)

    def write(self, data):
        for fd in self.targets:
            os.write(fd, data)

    def pass_on(self, frame, target, side):
        self.targets = [target] + [tap[0] for tap in self.taps]
        if len(frame) < 2:
            self.write(frame)
            return
        if self.rng.random() < 0.5:
            cut = len(frame) - self.rng.randint(1, min(3, len(frame) - 1))
        else:
            cut = self.rng.randint(1, len(frame) - 1)
        held = self.rng.uniform(1.0, 40.0)
        self.write(frame[:cut])
        time.sleep(held / 1000)
        self.write(frame[cut:])
        say("F", side, frame.hex(), cut, f"{held:.1f}")
        # The line is busy while the frame's characters cross it.
        time.sleep(len(frame) * 11 / self.baud)

    def run(self):
        sides = {self.client[0]: (self.server[0], "C"), self.server[0]: (self.client[0], "S")}
        taps = [tap[0] for tap in self.taps]
        while not self.stopped:
            for fd in select.select(list(sides) + taps, [], [], 0.1)[0]:
                if fd in taps:
                    self.frame(fd)  # what an opener writes to a tap goes nowhere
                    continue
                data = self.frame(fd)
                if data:
                    self.pass_on(data, *sides[fd])


async def relay(seed, baud, taps):
    from pymodbus.server.async_io import ModbusSerialServer
    from pymodbus.transaction import ModbusRtuFramer

    link = HoldingRelay(random.Random(seed), baud, taps)
    say("CLIENT", link.client[2])
    for tap in link.taps:
        say("TAP", tap[2])
    server = ModbusSerialServer(context(), framer=ModbusRtuFramer, port=link.server[2],
                                baudrate=baud, bytesize=8, parity="N", stopbits=1)
    await server.start()
    thread = threading.Thread(target=link.run, daemon=True)
    thread.start()
    say("READY")
    loop = asyncio.get_running_loop()
    ended = loop.create_future()
    loop.add_reader(sys.stdin.fileno(), lambda: ended.done() or (
        not os.read(sys.stdin.fileno(), 64) and ended.set_result(True)))
    await ended
    link.stopped = True
    thread.join()


# --- the master -------------------------------------------------------------

LIMITS = {1: 2000, 2: 2000, 3: 125, 4: 125}


def random_request(rng, unit):
    function = rng.randint(1, 4)
    count = rng.randint(1, LIMITS[function])
    # Most requests read the table, the rest anywhere.
    if rng.random() < 0.7:
        address = rng.randint(0, TABLE_END - 1)
    else:
        address = rng.randint(0, 0x10000 - count)
    return framed([unit, function, address >> 8, address & 0xFF, count >> 8, count & 0xFF])


def ambiguous_request(rng, unit):
    """A read request whose first 7 bytes are also a response with a good CRC.

    The 7 bytes read as unit, function, byte count 2 (the address's high
    byte), two data bytes and a CRC: the count's low byte is that CRC's low
    byte (one count in 256 of an address and count high byte), and the
    request's own CRC then begins with its high byte (and ends in 00).
    """
    while True:
        function = rng.randint(1, 4)
        address = 0x0200 | rng.randint(0, 0xFF)
        high = rng.randint(0, LIMITS[function] >> 8)
        prefix = [unit, function, address >> 8, address & 0xFF, high]
        crc = crc16(prefix)
        count = high << 8 | (crc & 0xFF)
        if not 1 <= count <= LIMITS[function]:
            continue
        return framed(prefix + [crc & 0xFF])


def expected_answer(request):
    unit, function = request[0], request[1]
    address = request[2] << 8 | request[3]
    count = request[4] << 8 | request[5]
    if address + count > TABLE_END:
        return framed([unit, function | 0x80, 2])
    if function <= 2:
        data = bytearray((count + 7) // 8)
        for i in range(count):
            if bit(address + i, function):
                data[i // 8] |= 1 << (i % 8)
    else:
        data = bytearray()
        for i in range(count):
            data += register(address + i, function).to_bytes(2, "big")
    return framed([unit, function, len(data)] + list(data))


def answer_length(head):
    """The length of an answer from its first 3 bytes."""
    return 5 if head[1] & 0x80 else 5 + head[2]


class Tally:
    def __init__(self):
        self.sent = self.answered = self.unanswered = self.wrong = 0

    def report(self):
        say("DONE", self.sent, self.answered, self.unanswered, self.wrong)


def requests(rng, count, unit):
    """The requests: to the device's unit mostly, some to other units."""
    for n in range(count):
        to = unit if rng.random() < 0.8 else rng.choice([u for u in range(1, 248) if u != unit])
        yield ambiguous_request(rng, to) if n % 40 == 7 else random_request(rng, to)


def read_answer(receive, request, unit, wait):
    """The answer the device gives, or None after `wait` seconds."""
    if request[0] != unit:
        # Another unit: a master waits out its timeout, here briefly.
        time.sleep(0.002)
        return b""
    answer = bytearray()
    deadline = time.monotonic() + wait
    while len(answer) < 3 or len(answer) < answer_length(answer):
        left = deadline - time.monotonic()
        if left <= 0:
            return bytes(answer) or None
        answer += receive(left)
    return bytes(answer)


def tally_answer(tally, request, answer):
    if answer is None:
        tally.unanswered += 1
        say("X", request.hex())
        return
    tally.answered += 1
    if answer != expected_answer(request):
        tally.wrong += 1
        say("W", request.hex(), answer.hex())


def fd_receiver(fd):
    def receive(timeout):
        if not select.select([fd], [], [], timeout)[0]:
            return b""
        try:
            return os.read(fd, 4096)
        except (BlockingIOError, OSError):
            return b""
    return receive


def master(seed, count, unit, baud):
    rng = random.Random(seed)
    # A pty carries any amount at once; a line of BAUD does not, and the
    # device drops answers beyond what its line carries.
    line_free = time.monotonic()

    def on_line(frame):
        nonlocal line_free
        line_free = max(line_free, time.monotonic()) + len(frame) * 10 / baud

    device = raw_pty()
    tap = raw_pty()
    say("DEVICE", device[2])
    say("TAP", tap[2])
    say("READY")
    if sys.stdin.readline().strip() != "GO":
        return
    receive = fd_receiver(device[0])
    tally = Tally()
    for request in requests(rng, count, unit):
        time.sleep(max(0.0, line_free - time.monotonic()))
        on_line(request)
        os.write(device[0], request)
        os.write(tap[0], request)
        say("Q", request.hex())
        tally.sent += 1
        answer = read_answer(receive, request, unit, 0.5)
        if answer:
            on_line(answer)
            os.write(tap[0], answer)
            say("A", answer.hex())
        if request[0] == unit:
            tally_answer(tally, request, answer)
    tally.report()
    # The test reads the captures' logs before the ptys go.
    sys.stdin.readline()


def segments(rng, request):
    pieces = rng.randint(1, 4)
    cuts = sorted(rng.sample(range(1, len(request)), pieces - 1))
    return [request[a:b] for a, b in zip([0] + cuts, cuts + [len(request)])]


def tcp_master(seed, count, unit):
    rng = random.Random(seed)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    say("PORT", listener.getsockname()[1])
    say("READY")
    listener.settimeout(20)
    link, _ = listener.accept()
    link.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    def receive(timeout):
        link.settimeout(timeout)
        try:
            return link.recv(4096)
        except socket.timeout:
            return b""

    tally = Tally()
    for request in requests(rng, count, unit):
        for n, piece in enumerate(segments(rng, request)):
            if n:
                time.sleep(rng.uniform(0, 0.05))
            link.sendall(piece)
        say("Q", request.hex())
        tally.sent += 1
        answer = read_answer(receive, request, unit, 0.5)
        if answer:
            say("A", answer.hex())
        if request[0] == unit:
            tally_answer(tally, request, answer)
    tally.report()
    sys.stdin.readline()
    link.close()


def main():
    if len(sys.argv) < 4 or sys.argv[1] not in ("relay", "master", "tcp"):
        sys.exit(__doc__)
    seed = int(sys.argv[2])
    say("SEED", seed)
    if sys.argv[1] == "relay":
        asyncio.run(relay(seed, int(sys.argv[3]), int(sys.argv[4]) if len(sys.argv) > 4 else 1))
    elif sys.argv[1] == "master":
        master(seed, int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]))
    else:
        tcp_master(seed, int(sys.argv[3]), int(sys.argv[4]))


if __name__ == "__main__":
    main()
