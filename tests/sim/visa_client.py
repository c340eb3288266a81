#!/usr/bin/python3
"""Talks to zerlin-sim through pyvisa with the pyvisa-py backend.

visa_client.py instr HOST COUNT         VXI-11: TCPIP0::HOST::INSTR
visa_client.py socket HOST PORT COUNT   raw SCPI: TCPIP0::HOST::PORT::SOCKET

Prints what it learnt, one fact a line, and exits 0 when every answer had the expected form.
"""
import re
import sys

import pyvisa

READING = re.compile(r"^(?:[+-]\d\.\d{5}E[+-]\d{2}|-?9\.9E\+37|-9\.9E\+41)$")
CONF = re.compile(r"^(?:[A-Z]+(?::[A-Z]+)? [0-9.e+-]+|TEMP [A-Z]+|TC|CONT|DIOD)$")


def fail(text):
    print("FAIL " + text)
    sys.exit(1)


def exercise(inst, count, chunked):
    inst.timeout = 5000
    idn = inst.query("*IDN?").strip()
    print("IDN " + idn)
    if not idn.startswith("ZERLIN,"):
        fail("identity " + idn)
    conf = inst.query("CONF?").strip()
    print("CONF " + conf)
    if not CONF.match(conf):
        fail("CONF? reply " + repr(conf))
    if chunked:
        # A read smaller than the reply: the device ends the chunk with REQCNT, the rest follows.
        inst.write("*IDN?")
        head = inst.read_bytes(6)
        rest = inst.read()
        if head + rest.encode() != (idn + "\n").encode():
            fail("chunked read gave %r + %r" % (head, rest))
        print("CHUNKED ok")
    inst.write('FUNC "RES"')
    conf = inst.query("CONF?").strip()
    print("CONF " + conf)
    if not conf.startswith("RES "):
        fail("function change: " + conf)
    inst.write('FUNC "VOLT:DC"')
    for n in range(count):
        r = inst.query("READ?").strip()
        if not READING.match(r):
            fail("reading %d: %r" % (n, r))
    print("READS %d ok" % count)


def main():
    rm = pyvisa.ResourceManager("@py")
    if sys.argv[1] == "instr":
        inst = rm.open_resource("TCPIP0::%s::INSTR" % sys.argv[2])
        exercise(inst, int(sys.argv[3]), True)
    else:
        inst = rm.open_resource("TCPIP0::%s::%s::SOCKET" % (sys.argv[2], sys.argv[3]))
        inst.read_termination = "\n"
        inst.write_termination = "\n"
        exercise(inst, int(sys.argv[4]), False)
    inst.close()
    rm.close()
    print("DONE")


if __name__ == "__main__":
    main()
