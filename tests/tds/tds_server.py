#!/usr/bin/python3
"""A small TDS 5.0 server for the tests: it speaks enough of the protocol for FreeTDS to log in,
send language requests, cancel them and log out, and it answers from a table of canned results.

    tds_server.py SCENARIO.json

The scenario (JSON):
    user, password        the login accepted; any other is refused as a server does
    accounts              further logins: [{"user", "password", "stall", "login_delay"}]
    charset               the server's character set, announced by ENVCHANGE ("cp936", "utf8",
                          "eucgb", "gb18030", "big5"); null: none announced
    encoding              the character set its text is written in when it differs from
                          charset (with charset null: the one it uses without saying so)
    stall                 "login" (never acknowledge the login), "after_login" (acknowledge it,
                          then never answer), or null
    login_delay           seconds before the login is acknowledged
    delay                 seconds before every reply (a LAN round trip: 0.001)
    drop_after            the server resets a connection when it gets its statement number
                          drop_after + 1 (counting from 1), instead of answering it
    lifetime              seconds after which the server ends by itself (default 60)
    log                   a file that gets one JSON line per login, statement, attention and
                          logout received
    answers               [{"sql": text, "columns": [[name, type], ...], "rows": [[...], ...],
                            "user": the answer holds for this login only (default: every one),
                            "generate": n (the rows repeated until n rows are sent; the packets
                                           are made once and kept),
                            "wait": s (seconds at work before the reply starts),
                            "tail_wait": s (seconds between the last row and the end of the
                                            answer),
                            "stall": true (never answer, not even the cancel),
                            "attention": "at_once" (default) | "late" | "ignore",
                            "attention_delay": s (for "late"; default 1),
                            "break": how the result breaks, after "break_after" rows (default
                                     half of them): "reset" (connection reset), "close" (the
                                     server closes it), "cut_packet" (a packet shorter than its
                                     header says), "bad_length" (a value longer than its column),
                                     "unknown_token", "compute_row" (a compute row for an id
                                     never described), "second_format" (a second row format in
                                     the middle of the rows), "error_after_rows" (every row,
                                     then an error),
                            "close_after": n (the same as "break": "close"),
                            "error": [number, severity, text, state (default 1)]}]
Statements match their "sql" with blanks collapsed, case kept. "set ..." statements are
acknowledged; anything else gets error 2812 (severity 16).

An attention (the client's cancel) is answered as the answer being sent says: "at_once" stops the
rows and acknowledges it, "late" goes on sending for attention_delay seconds first, "ignore" sends
every row and never acknowledges it.

Types: int smallint tinyint bit char varchar nchar nvarchar text datetime smalldatetime date time
money smallmoney numeric(p,s) decimal(p,s) float; every column is sent nullable. Values: numbers
as JSON numbers or text (money and numeric as text), dates as "yyyy-mm-dd hh:mm:ss[.fff]", null.

The port is printed on the first line of standard output. The server also ends when its
standard input closes.
"""

import datetime
import decimal
import json
import math
import re
import select
import socket
import struct
import sys
import threading
import time

CODECS = {
    "cp936": "gbk",
    "utf8": "utf-8",
    "eucgb": "gb2312",
    "gb18030": "gb18030",
    "big5": "big5",
    None: "latin-1",
}

# type name -> (TDS type, size, user type); every one the nullable form
TYPES = {
    "int": (0x26, 4, 7),
    "smallint": (0x26, 2, 6),
    "tinyint": (0x26, 1, 5),
    "bit": (0x68, 1, 16),
    "char": (0x2F, 255, 1),
    "varchar": (0x27, 255, 2),
    "nchar": (0x2F, 255, 24),
    "nvarchar": (0x27, 255, 25),
    "text": (0x23, 0x7FFFFFFF, 19),
    "datetime": (0x6F, 8, 12),
    "smalldatetime": (0x6F, 4, 22),
    "date": (0x7B, 4, 37),
    "time": (0x93, 4, 38),
    "money": (0x6E, 8, 11),
    "smallmoney": (0x6E, 4, 21),
    "float": (0x6D, 8, 8),
}

EPOCH = datetime.datetime(1900, 1, 1)
PACKET = 512  # the packet size FreeTDS asks for over TDS 5.0
DONE_MORE, DONE_ERROR, DONE_COUNT, DONE_ATTN = 0x0001, 0x0002, 0x0010, 0x0020


class Scenario:
    def __init__(self, data):
        self.accounts = {data.get("user", "sa"): {"password": data.get("password", ""),
                                                   "stall": data.get("stall"),
                                                   "login_delay": data.get("login_delay", 0)}}
        for account in data.get("accounts", []):
            self.accounts[account["user"]] = account
        self.charset = data.get("charset")
        self.codec = CODECS.get(data.get("encoding", self.charset), "latin-1")
        self.delay = float(data.get("delay", 0))
        self.drop_after = data.get("drop_after")
        self.lifetime = float(data.get("lifetime", 60))
        self.log = data.get("log")
        self.answers = {}
        for a in data.get("answers", []):
            self.answers[(normalize(a["sql"]), a.get("user"))] = a
        self.lock = threading.Lock()
        self.streams = {}  # generated answers: their packets, made once

    def record(self, entry):
        if not self.log:
            return
        with self.lock, open(self.log, "a", encoding="utf-8") as f:
            f.write(json.dumps(entry, ensure_ascii=False) + "\n")


def normalize(sql):
    return re.sub(r"\s+", " ", sql).strip()


# ---- packets -----------------------------------------------------------------------------


def read_exact(conn, n):
    data = b""
    while len(data) < n:
        chunk = conn.recv(n - len(data))
        if not chunk:
            raise EOFError
        data += chunk
    return data


def read_message(conn):
    """One client message (its packets joined): (type, payload)."""
    payload = b""
    while True:
        header = read_exact(conn, 8)
        kind, status, length = header[0], header[1], struct.unpack(">H", header[2:4])[0]
        payload += read_exact(conn, length - 8)
        if status & 0x01:
            return kind, payload


def packets(payload, last=True):
    """The payload as reply packets; the last one marked as such when last is true."""
    chunks = [payload[i:i + PACKET - 8] for i in range(0, len(payload), PACKET - 8)] or [b""]
    out = []
    for i, chunk in enumerate(chunks):
        status = 1 if last and i == len(chunks) - 1 else 0
        out.append(struct.pack(">BBHHBB", 0x04, status, len(chunk) + 8, 0, (i + 1) & 0xFF, 0) +
                   chunk)
    return out


def send_reply(conn, payload):
    conn.sendall(b"".join(packets(payload)))


# ---- tokens ------------------------------------------------------------------------------


def done(status=0, count=0):
    return struct.pack("<BHHi", 0xFD, status, 0, count)


def envchange(kind, new, old=b""):
    body = bytes([kind, len(new)]) + new + bytes([len(old)]) + old
    return struct.pack("<BH", 0xE3, len(body)) + body


def eed(number, severity, text, codec, state=1):
    msg = text.encode(codec, "replace")
    server = b"TAMBRIX"
    body = (struct.pack("<iBB", number, state, severity) + bytes([5]) + b"ZZZZZ" + b"\x00" +
            struct.pack("<H", 0) + struct.pack("<H", len(msg)) + msg + bytes([len(server)]) +
            server + bytes([0]) + struct.pack("<H", 1))
    return struct.pack("<BH", 0xE5, len(body)) + body


def loginack(ok):
    name = b"Tambrix Test Server"
    body = bytes([5 if ok else 6, 5, 0, 0, 0, len(name)]) + name + bytes([15, 7, 0, 0])
    return struct.pack("<BH", 0xAD, len(body)) + body


def numeric_parts(spec):
    m = re.match(r"(numeric|decimal)\((\d+),(\d+)\)$", spec.replace(" ", ""))
    return (0x6C if m.group(1) == "numeric" else 0x6A), int(m.group(2)), int(m.group(3))


def type_of(spec):
    """(TDS type, size, user type) of a type name; char and varchar may give their size: "varchar(10)"."""
    m = re.match(r"(n?(?:var)?char)\((\d+)\)$", spec.replace(" ", ""))
    if m:
        code, _, user = TYPES[m.group(1)]
        return code, int(m.group(2)), user
    return TYPES[spec]


def column_format(name, spec, codec):
    label = name.encode(codec)
    head = bytes([len(label)]) + label + bytes([0x20])
    if spec.startswith(("numeric", "decimal")):
        code, prec, scale = numeric_parts(spec)
        size = 1 + math.ceil(prec * math.log(10) / math.log(256))
        info = bytes([code, size, prec, scale])
        user = 10 if code == 0x6C else 26
    else:
        code, size, user = type_of(spec)
        if code == 0x23:
            table = b"t"
            info = bytes([code]) + struct.pack("<i", size) + struct.pack("<H", len(table)) + table
        else:
            info = bytes([code, size])
    return head + struct.pack("<i", user) + info + bytes([0])


def rowfmt(columns, codec):
    body = struct.pack("<H", len(columns)) + b"".join(
        column_format(n, t, codec) for n, t in columns)
    return struct.pack("<BH", 0xEE, len(body)) + body


def parse_datetime(text):
    for fmt in ("%Y-%m-%d %H:%M:%S.%f", "%Y-%m-%d %H:%M:%S", "%Y-%m-%d"):
        try:
            return datetime.datetime.strptime(text, fmt)
        except ValueError:
            pass
    raise ValueError("bad date " + text)


def encode_value(spec, value, codec):
    if value is None:  # a zero length (for text: no text pointer)
        return b"\x00"
    if spec.startswith(("numeric", "decimal")):
        _, prec, scale = numeric_parts(spec)
        d = decimal.Decimal(str(value))
        n = int((d * (10 ** scale)).to_integral_value())
        size = 1 + math.ceil(prec * math.log(10) / math.log(256))
        data = bytes([1 if n < 0 else 0]) + abs(n).to_bytes(size - 1, "big")
        return bytes([size]) + data
    code, size, _ = type_of(spec)
    if code == 0x26:
        return bytes([size]) + int(value).to_bytes(size, "little", signed=size > 1)
    if code == 0x68:
        return b"\x01" + bytes([1 if value else 0])
    if code in (0x2F, 0x27):
        data = str(value).encode(codec)
        if not data:
            data = b" "  # the server's empty string is one blank
        return bytes([len(data)]) + data
    if code == 0x23:
        data = str(value).encode(codec)
        return bytes([16]) + b"\x01" * 16 + b"\x00" * 8 + struct.pack("<i", len(data)) + data
    if code == 0x6F:
        t = parse_datetime(value)
        delta = t - EPOCH
        if size == 8:
            ticks = round((delta.seconds + delta.microseconds / 1e6) * 300)
            return b"\x08" + struct.pack("<iI", delta.days, ticks)
        return b"\x04" + struct.pack("<HH", delta.days, delta.seconds // 60)
    if code == 0x7B:
        return b"\x04" + struct.pack("<i", (parse_datetime(value) - EPOCH).days)
    if code == 0x93:
        t = datetime.datetime.strptime(value.split(".")[0], "%H:%M:%S")
        frac = float("0." + value.split(".")[1]) if "." in value else 0.0
        ticks = round((t.hour * 3600 + t.minute * 60 + t.second + frac) * 300)
        return b"\x04" + struct.pack("<I", ticks)
    if code == 0x6E:
        n = int((decimal.Decimal(str(value)) * 10000).to_integral_value())
        if size == 8:
            return b"\x08" + struct.pack("<iI", n >> 32, n & 0xFFFFFFFF)
        return b"\x04" + struct.pack("<i", n)
    if code == 0x6D:
        return b"\x08" + struct.pack("<d", float(value))
    raise ValueError(spec)


def row(columns, values, codec):
    return b"\xD1" + b"".join(encode_value(t, v, codec) for (_, t), v in zip(columns, values))


# ---- what breaks a result ----------------------------------------------------------------


def damaged_value(columns):
    """A row whose first character value says it is longer than what follows: the bytes of the
    rows after it are read as its text, and the stream goes out of step."""
    out = b"\xD1"
    damaged = False
    for _, spec in columns:
        code = type_of(spec)[0] if not spec.startswith(("numeric", "decimal")) else 0
        if not damaged and code in (0x2F, 0x27):
            out += bytes([200]) + b"x" * 8
            damaged = True
        else:
            out += encode_value(spec, None, "latin-1")
    return out


def break_tokens(kind, columns, codec):
    """The bytes that break the stream, for the kinds that are token bytes."""
    if kind == "unknown_token":
        return b"\x5A\x01\x02\x03"
    if kind == "compute_row":
        return b"\xD3" + struct.pack("<H", 7) + b"\x04\x01\x00\x00\x00"
    if kind == "second_format":
        return rowfmt(columns, codec)
    if kind == "bad_length":
        return damaged_value(columns)
    return b""


# ---- sending a result, listening for the client's cancel ---------------------------------


class Stream:
    """One reply on its way: the packets are sent in slices, and between them a cancel from the
    client is read and answered as the answer says."""

    def __init__(self, conn, scenario, answer):
        self.conn = conn
        self.scenario = scenario
        self.mode = answer.get("attention", "at_once")
        self.attention_delay = float(answer.get("attention_delay", 1))
        self.attention_at = None  # when the cancel came

    def poll_attention(self):
        """True when the client has sent a cancel (now or before)."""
        if self.attention_at is not None:
            return True
        readable, _, _ = select.select([self.conn], [], [], 0)
        if not readable:
            return False
        kind, payload = read_message(self.conn)
        if kind == 0x06:
            self.attention_at = time.monotonic()
            self.scenario.record({"event": "attention"})
            return True
        raise EOFError  # nothing else may come while a reply is on its way

    def acknowledge_due(self):
        """Whether the cancel that came is to be acknowledged now."""
        if self.attention_at is None or self.mode == "ignore":
            return False
        if self.mode == "late":
            return time.monotonic() - self.attention_at >= self.attention_delay
        return True

    def acknowledge(self):
        send_reply(self.conn, done(DONE_ATTN))

    def wait(self, seconds):
        """The server at work; False when a cancel was acknowledged meanwhile."""
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            self.poll_attention()
            if self.acknowledge_due():
                self.acknowledge()
                return False
            time.sleep(0.005)
        return True

    def send(self, data, last=True):
        """Sends packets (bytes or a list of packets); False when a cancel was acknowledged."""
        items = data if isinstance(data, list) else packets(data, last)
        for i in range(0, len(items), 32):
            self.poll_attention()
            if self.acknowledge_due():
                self.acknowledge()
                return False
            self.conn.sendall(b"".join(items[i:i + 32]))
        return True

    def finish(self):
        """After the last packet: a cancel that came meanwhile is answered as the mode says (a
        cancel that comes later is the connection's to answer: answer_attention)."""
        if self.attention_at is None or self.mode == "ignore":
            return
        while not self.acknowledge_due():
            time.sleep(0.005)
        self.acknowledge()


def answer_attention(conn, scenario, mode, delay):
    """A cancel that comes when no answer is being sent (it crossed the end of the last one)."""
    scenario.record({"event": "attention"})
    if mode == "ignore":
        return
    if mode == "late":
        time.sleep(delay)
    send_reply(conn, done(DONE_ATTN))


def generated_packets(scenario, key, a, codec):
    """The packets of a generated answer, made once."""
    with scenario.lock:
        made = scenario.streams.get(key)
        if made is not None:
            return made
    columns = a.get("columns", [])
    block = [row(columns, values, codec) for values in a.get("rows", [])]
    total = int(a["generate"])
    whole, part = divmod(total, len(block))
    body = rowfmt(columns, codec) + b"".join(block) * whole + b"".join(block[:part])
    made = packets(body + done(DONE_COUNT, total))
    with scenario.lock:
        scenario.streams[key] = made
    return made


def result_bytes(columns, rows, codec, after):
    """The token stream of a result split after `after` rows: (before, after)."""
    head = rowfmt(columns, codec) + b"".join(row(columns, r, codec) for r in rows[:after])
    tail = b"".join(row(columns, r, codec) for r in rows[after:])
    return head, tail


def send_broken(conn, scenario, a, codec):
    """A result that breaks as the answer says; None when the connection is gone."""
    columns = a.get("columns", [])
    rows = a.get("rows", [])
    kind = a.get("break") or "close"
    after = int(a.get("break_after", a.get("close_after", len(rows) // 2)))
    head, tail = result_bytes(columns, rows, codec, after)
    if kind == "error_after_rows":
        send_reply(conn, head + tail + eed(3606, 16, "Arithmetic overflow occurred.", codec) +
                   done(DONE_ERROR | DONE_COUNT, len(rows)))
        return True
    if kind in ("reset", "close"):
        conn.sendall(b"".join(packets(head, last=False)))
        if kind == "reset":
            conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        else:
            conn.shutdown(socket.SHUT_RDWR)
        conn.close()
        return None
    if kind == "cut_packet":
        # the header promises a full packet; part of it comes, then the connection ends
        body = tail + done(DONE_COUNT, len(rows))
        cut = struct.pack(">BBHHBB", 0x04, 0, PACKET, 0, 0, 0) + body[:min(len(body), 100)]
        conn.sendall(b"".join(packets(head, last=False)) + cut)
        conn.shutdown(socket.SHUT_RDWR)
        conn.close()
        return None
    send_reply(conn, head + break_tokens(kind, columns, codec) + tail +
               done(DONE_COUNT, len(rows)))
    return True


def find_answer(scenario, sql, user):
    key = normalize(sql)
    return scenario.answers.get((key, user)) or scenario.answers.get((key, None))


def answer(conn, scenario, sql, user):
    """Answers a statement: True to go on, False to stall, None when the connection is gone."""
    codec = scenario.codec
    key = normalize(sql)
    a = find_answer(scenario, sql, user)
    if a is None and key.lower() == "select @@client_csname":
        a = {"columns": [["", "varchar"]], "rows": [[scenario.charset]]}
    if scenario.delay:
        time.sleep(scenario.delay)
    if a is None:
        if key.lower().startswith("set ") or key == "":
            send_reply(conn, done())
            return True
        head = key[:60]
        send_reply(conn, eed(2812, 16, "Statement not understood by the test server: " + head,
                             codec) + done(DONE_ERROR))
        return True
    if a.get("stall"):
        return False
    stream = Stream(conn, scenario, a)
    if a.get("wait") and not stream.wait(float(a["wait"])):
        return True
    if "error" in a:
        number, severity, text = a["error"][:3]
        state = a["error"][3] if len(a["error"]) > 3 else 1
        send_reply(conn, eed(number, severity, text, codec, state) + done(DONE_ERROR))
        return True
    if a.get("break") or a.get("close_after") is not None:
        return send_broken(conn, scenario, a, codec)
    columns = a.get("columns", [])
    if not columns:  # a statement without a result set
        if stream.send(done()):
            stream.finish()
        return True
    if a.get("generate"):
        made = generated_packets(scenario, key, a, codec)
        body, end = (made[:-1], made[-1:]) if a.get("tail_wait") else (made, [])
    else:
        rows = a.get("rows", [])
        out = rowfmt(columns, codec) + b"".join(row(columns, r, codec) for r in rows)
        body, end = packets(out, last=False), packets(done(DONE_COUNT, len(rows)))
    if not stream.send(body):
        return True
    if a.get("tail_wait") and not stream.wait(float(a["tail_wait"])):
        return True
    if end and not stream.send(end):
        return True
    stream.finish()
    return True


# ---- a connection ------------------------------------------------------------------------


def login_string(record, at, size=30):
    n = min(record[at + size], size)
    return record[at:at + n]


def stall_until_closed(conn, scenario, started):
    conn.settimeout(0.5)
    while time.monotonic() - started < scenario.lifetime:
        try:
            data = conn.recv(4096)
            if not data:
                return
            if data[:1] == b"\x06":
                scenario.record({"event": "attention"})
        except socket.timeout:
            continue
        except OSError:
            return


def language_text(kind, payload):
    if kind == 0x01:
        return payload
    if kind == 0x0F and payload[:1] == b"\x21":
        length = struct.unpack("<i", payload[1:5])[0]
        return payload[6:5 + length]
    return None


def serve(conn, scenario, started):
    try:
        kind, record = read_message(conn)
        if kind != 0x02 or len(record) < 568:
            conn.close()
            return
        codec = scenario.codec
        user = login_string(record, 31).decode(codec, "replace")
        n = record[203]
        password_bytes = record[204:204 + n] if n else login_string(record, 62)
        password = password_bytes.decode(codec, "replace")
        account = scenario.accounts.get(user)
        ok = account is not None and password == account.get("password", "")
        scenario.record({"event": "login", "user": user, "password": password, "accepted": ok})
        stall = account.get("stall") if account else None
        if stall == "login":
            stall_until_closed(conn, scenario, started)
            return
        delay = float(account.get("login_delay", 0)) if account else 0
        if delay or scenario.delay:
            time.sleep(delay + scenario.delay)
        capability = record[568:] if record[568:569] == b"\xE2" else b""
        if not ok:
            send_reply(conn, eed(4002, 14, "Login failed.", codec) + loginack(False) +
                       done(DONE_ERROR))
            conn.close()
            return
        reply = b""
        if scenario.charset:
            reply += envchange(3, scenario.charset.encode("ascii"))
        reply += envchange(1, b"tambrix", b"master")
        reply += loginack(True) + capability + done()
        send_reply(conn, reply)
        if stall == "after_login":
            stall_until_closed(conn, scenario, started)
            return
        statements = 0
        last = {}  # the last answer: how it treats a cancel
        while True:
            kind, payload = read_message(conn)
            if kind == 0x06:  # a cancel with nothing running
                answer_attention(conn, scenario, last.get("attention", "at_once"),
                                 float(last.get("attention_delay", 1)))
                continue
            if kind == 0x0F and payload[:1] == b"\x71":  # logout
                scenario.record({"event": "logout"})
                send_reply(conn, done())
                return
            raw = language_text(kind, payload)
            if raw is None:
                send_reply(conn, eed(2812, 16, "Unsupported request", codec) + done(DONE_ERROR))
                continue
            sql = raw.decode(codec, "replace")
            statements += 1
            if scenario.drop_after is not None and statements > int(scenario.drop_after):
                scenario.record({"event": "dropped", "sql": sql})
                conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                conn.close()
                return
            scenario.record({"event": "statement", "sql": sql, "user": user})
            last = find_answer(scenario, sql, user) or {}
            result = answer(conn, scenario, sql, user)
            if result is None:
                return
            if result is False:
                stall_until_closed(conn, scenario, started)
                return
    except (EOFError, OSError):
        pass
    finally:
        try:
            conn.close()
        except OSError:
            pass


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        scenario = Scenario(json.load(f))
    started = time.monotonic()
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(64)
    listener.settimeout(0.5)
    print(listener.getsockname()[1], flush=True)

    def watch_stdin():
        try:
            sys.stdin.buffer.read()
        except (OSError, ValueError):
            pass
        scenario.lifetime = 0

    threading.Thread(target=watch_stdin, daemon=True).start()
    while time.monotonic() - started < scenario.lifetime:
        try:
            conn, _ = listener.accept()
        except socket.timeout:
            continue
        conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        threading.Thread(target=serve, args=(conn, scenario, started), daemon=True).start()
    listener.close()


if __name__ == "__main__":
    main()
