"""Command line: start the emulator, print the first line, serve until SIGTERM or SIGINT."""

import argparse
import asyncio
import json
import os
import signal
import sys

from .emulator import Emulator

DEFAULT_NAME = "mebrix-demo"


def parse_listen(text: str):
    host, sep, port = text.rpartition(":")
    if not sep or not port.isdigit() or not 0 <= int(port) <= 65535:
        raise argparse.ArgumentTypeError("HOST:PORT expected, e.g. 127.0.0.1:0")
    host = host.strip("[]") or "127.0.0.1"
    return host, int(port)


def parse_args(argv):
    parser = argparse.ArgumentParser(prog="mebrix-emulator", description="Development and test appliance.")
    parser.add_argument("--listen", required=True, type=parse_listen, metavar="HOST:PORT",
                        help="where the HTTPS API listens (port 0 picks a free one)")
    parser.add_argument("--data", metavar="DIR", help="keep the certificate here across runs")
    parser.add_argument("--demo", action="store_true", help="demo mode for people")
    parser.add_argument("--cert-name", default=DEFAULT_NAME, metavar="NAME",
                        help=f"device name: certificate CN and DNS SAN (default {DEFAULT_NAME})")
    parser.add_argument("--advertise", metavar="ADDRESS", help="advertise over mDNS on this IPv4 address")
    parser.add_argument("--verbose", action="store_true", help="one line per request on stderr")
    return parser.parse_args(argv)


async def start_advertising(emulator: Emulator, address: str):
    try:
        from .mdns_advertiser import start_advertiser
    except ImportError as error:
        print(f"mebrix-emulator: no mDNS advertising ({error})", file=sys.stderr, flush=True)
        return None
    txt = {"name": emulator.name, "device": emulator.name, "fp": emulator.certificate.fingerprint}
    return await asyncio.to_thread(start_advertiser, emulator.name, emulator.port, txt, address)


def end_with_parent(stop: asyncio.Event) -> None:
    """Asks Linux for SIGTERM when the starting process dies, so a crashed test leaves no orphan."""
    parent = os.getppid()
    try:
        import ctypes
        libc = ctypes.CDLL(None, use_errno=True)
        libc.prctl(1, int(signal.SIGTERM))  # PR_SET_PDEATHSIG
    except (OSError, AttributeError):
        return
    if os.getppid() != parent:  # it died before the request took effect
        stop.set()


async def run(args) -> int:
    loop = asyncio.get_running_loop()
    stop = asyncio.Event()
    for signum in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(signum, stop.set)
    end_with_parent(stop)

    emulator = Emulator(args.cert_name, args.data, args.demo, args.verbose)
    advertiser = None
    try:
        host, port = args.listen
        await emulator.start(host, port)
        if args.advertise:
            advertiser = await start_advertising(emulator, args.advertise)
        first = {
            "port": emulator.port,
            "host": emulator.host,
            "fingerprint": emulator.certificate.fingerprint,
            "name": emulator.certificate.name,
            "control": emulator.control_url,
            "pid": os.getpid(),
        }
        if advertiser is not None:
            first["advertised"] = getattr(advertiser, "instance_name", True)
        sys.stdout.write(json.dumps(first) + "\n")
        sys.stdout.flush()
        await stop.wait()
    finally:
        if advertiser is not None:
            try:
                await asyncio.to_thread(advertiser.close)
            except Exception as error:
                print(f"mebrix-emulator: advertiser: {error!r}", file=sys.stderr, flush=True)
        await emulator.stop()
    return 0


def main(argv=None) -> int:
    args = parse_args(sys.argv[1:] if argv is None else argv)
    try:
        return asyncio.run(run(args))
    except OSError as error:
        print(f"mebrix-emulator: {error}", file=sys.stderr, flush=True)
        return 1
    except KeyboardInterrupt:
        return 0
