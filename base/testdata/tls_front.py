#!/usr/bin/python3
"""TLS in front of a plain HTTP test server, for the Windows test build under
Wine (which has no TLS server library of its own). Run by the test through
Wine's ability to start host programs; it cannot be killed through its Wine
process handle, so it ends by itself once the backend stops listening.

  tls_front.py --host 127.0.0.1 --backend PORT --dir DIR

DIR receives ca.pem / ca.der (made once, reused by later runs in the same
DIR), the server certificate, and finally "port" holding the TLS port.
"""
import argparse
import os
import socket
import ssl
import subprocess
import threading
import time


def openssl(*args):
    subprocess.run(["openssl", *args], check=True, capture_output=True)


def make_pki(d):
    ca_key, ca_pem = os.path.join(d, "ca.key"), os.path.join(d, "ca.pem")
    if not os.path.exists(ca_pem):
        openssl("req", "-x509", "-newkey", "rsa:2048",
                "-nodes", "-keyout", ca_key, "-out", ca_pem + ".tmp", "-days", "2",
                "-subj", "/CN=Lumio Test Root",
                "-addext", "basicConstraints=critical,CA:TRUE",
                "-addext", "keyUsage=critical,keyCertSign,cRLSign")
        openssl("x509", "-in", ca_pem + ".tmp", "-outform", "DER", "-out",
                os.path.join(d, "ca.der"))
        os.replace(ca_pem + ".tmp", ca_pem)
    leaf_key, leaf_pem = os.path.join(d, "leaf.key"), os.path.join(d, "leaf.pem")
    if not os.path.exists(leaf_pem):
        csr = os.path.join(d, "leaf.csr")
        ext = os.path.join(d, "leaf.ext")
        with open(ext, "w") as f:
            f.write("basicConstraints=critical,CA:FALSE\n"
                    "keyUsage=critical,digitalSignature,keyEncipherment\n"
                    "extendedKeyUsage=serverAuth\n"
                    # Wine's SSL policy compares the server name with DNS
                    # entries only, so the addresses appear as names too.
                    "subjectAltName=DNS:localhost,IP:127.0.0.1,IP:127.0.0.2,"
                    "DNS:127.0.0.1,DNS:127.0.0.2\n")
        openssl("req", "-newkey", "rsa:2048", "-nodes",
                "-keyout", leaf_key, "-out", csr, "-subj", "/CN=localhost")
        openssl("x509", "-req", "-in", csr, "-CA", ca_pem, "-CAkey", ca_key,
                "-CAcreateserial", "-out", leaf_pem + ".tmp", "-days", "2", "-extfile", ext)
        os.replace(leaf_pem + ".tmp", leaf_pem)
    return leaf_pem, leaf_key


def pump(src, dst):
    try:
        while True:
            data = src.recv(65536)
            if not data:
                break
            dst.sendall(data)
    except OSError:
        pass
    for s in (dst,):
        try:
            s.shutdown(socket.SHUT_WR)
        except OSError:
            pass


def serve(conn, ctx, host, backend):
    try:
        tls = ctx.wrap_socket(conn, server_side=True)
        plain = socket.create_connection((host, backend))
    except OSError:
        conn.close()
        return
    t = threading.Thread(target=pump, args=(plain, tls), daemon=True)
    t.start()
    pump(tls, plain)
    t.join()
    tls.close()
    plain.close()


def backend_alive(host, port):
    try:
        socket.create_connection((host, port), timeout=1).close()
        return True
    except OSError:
        return False


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--host", required=True)
    p.add_argument("--backend", type=int, required=True)
    p.add_argument("--dir", required=True)
    a = p.parse_args()
    os.makedirs(a.dir, exist_ok=True)
    cert, key = make_pki(a.dir)
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(cert, key)
    lsock = socket.socket()
    lsock.bind((a.host, 0))
    lsock.listen(16)
    lsock.settimeout(0.5)
    port_file = os.path.join(a.dir, "port-%d" % a.backend)
    with open(port_file + ".tmp", "w") as f:
        f.write(str(lsock.getsockname()[1]))
    os.replace(port_file + ".tmp", port_file)
    started = time.time()
    last_check = 0
    while time.time() - started < 900:
        try:
            conn, _ = lsock.accept()
            threading.Thread(target=serve, args=(conn, ctx, a.host, a.backend),
                             daemon=True).start()
        except socket.timeout:
            pass
        if time.time() - last_check > 2:
            last_check = time.time()
            if not backend_alive(a.host, a.backend):
                break


if __name__ == "__main__":
    main()
