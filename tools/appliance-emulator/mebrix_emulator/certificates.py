"""Self-signed certificates for the emulated appliance."""

import datetime
import hashlib
import os
import ssl
from dataclasses import dataclass

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.x509.oid import NameOID

CERT_FILE = "certificate.pem"
KEY_FILE = "private-key.pem"


@dataclass(frozen=True)
class Certificate:
    name: str
    cert_path: str
    key_path: str
    der: bytes

    @property
    def fingerprint(self) -> str:
        return fingerprint_of(self.der)

    def server_context(self) -> ssl.SSLContext:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.minimum_version = ssl.TLSVersion.TLSv1_2
        context.load_cert_chain(self.cert_path, self.key_path)
        return context


def fingerprint_of(der: bytes) -> str:
    return hashlib.sha256(der).hexdigest().upper()


def _write_private(path: str, data: bytes) -> None:
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    with os.fdopen(fd, "wb") as f:
        f.write(data)


def generate(name: str, folder: str, stem: str = "") -> Certificate:
    """Writes a fresh key and self-signed certificate (CN and DNS SAN = name) into folder."""
    key = ec.generate_private_key(ec.SECP256R1())
    subject = x509.Name([
        x509.NameAttribute(NameOID.ORGANIZATION_NAME, "Mebrix"),
        x509.NameAttribute(NameOID.COMMON_NAME, name),
    ])
    now = datetime.datetime.now(datetime.timezone.utc)
    cert = (
        x509.CertificateBuilder()
        .subject_name(subject)
        .issuer_name(subject)
        .public_key(key.public_key())
        .serial_number(x509.random_serial_number())
        .not_valid_before(now - datetime.timedelta(days=1))
        .not_valid_after(now + datetime.timedelta(days=3650))
        .add_extension(x509.SubjectAlternativeName([x509.DNSName(name)]), critical=False)
        .add_extension(x509.BasicConstraints(ca=False, path_length=None), critical=True)
        .sign(key, hashes.SHA256())
    )
    cert_path = os.path.join(folder, stem + CERT_FILE)
    key_path = os.path.join(folder, stem + KEY_FILE)
    _write_private(key_path, key.private_bytes(
        serialization.Encoding.PEM,
        serialization.PrivateFormat.PKCS8,
        serialization.NoEncryption(),
    ))
    with open(cert_path, "wb") as f:
        f.write(cert.public_bytes(serialization.Encoding.PEM))
    return Certificate(name, cert_path, key_path, cert.public_bytes(serialization.Encoding.DER))


def load(folder: str, name: str):
    """The certificate stored in folder when it exists, is readable and carries that name; else None."""
    cert_path = os.path.join(folder, CERT_FILE)
    key_path = os.path.join(folder, KEY_FILE)
    try:
        with open(cert_path, "rb") as f:
            cert = x509.load_pem_x509_certificate(f.read())
        names = cert.subject.get_attributes_for_oid(NameOID.COMMON_NAME)
        if not names or names[0].value != name:
            return None
        loaded = Certificate(name, cert_path, key_path, cert.public_bytes(serialization.Encoding.DER))
        loaded.server_context()  # key present and matching
        return loaded
    except (OSError, ValueError, ssl.SSLError):
        return None


def load_or_generate(folder: str, name: str) -> Certificate:
    return load(folder, name) or generate(name, folder)


def from_pem(cert_pem: str, key_pem: str, folder: str, stem: str) -> Certificate:
    """A given leaf (optionally followed by its chain) and key, stored in folder for the TLS layer.

    Raises ValueError when the PEM texts are unreadable or the key does not fit the certificate."""
    leaf = x509.load_pem_x509_certificate(cert_pem.encode("utf-8"))
    names = leaf.subject.get_attributes_for_oid(NameOID.COMMON_NAME)
    cert_path = os.path.join(folder, stem + CERT_FILE)
    key_path = os.path.join(folder, stem + KEY_FILE)
    with open(cert_path, "w", encoding="utf-8") as f:
        f.write(cert_pem)
    _write_private(key_path, key_pem.encode("utf-8"))
    given = Certificate(str(names[0].value) if names else "", cert_path, key_path,
                        leaf.public_bytes(serialization.Encoding.DER))
    try:
        given.server_context()
    except ssl.SSLError as error:
        raise ValueError(f"key and certificate do not fit: {error}") from error
    return given
