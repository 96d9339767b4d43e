#!/usr/bin/env python3
"""manifest_check.py ORVELLE.exe: the application manifest inside the .exe.

Reads the resource of type 24 (RT_MANIFEST), id 1, out of the PE file's
resource section, checks that it is well-formed XML and that it asks Windows
for GDI scaling of a program that is not DPI-aware, and prints it.
"""
import struct
import sys
import xml.etree.ElementTree as ET

RT_MANIFEST = 24
WINDOWS_SETTINGS = {
    "dpiAware": ("http://schemas.microsoft.com/SMI/2005/WindowsSettings", "false"),
    "gdiScaling": ("http://schemas.microsoft.com/SMI/2017/WindowsSettings", "true"),
}


def fail(message):
    print("FAILED: " + message)
    sys.exit(1)


def resource_section(pe):
    """The resource section's bytes and its virtual address."""
    if pe[:2] != b"MZ":
        fail("no MZ header")
    header = struct.unpack_from("<I", pe, 0x3C)[0]
    if pe[header:header + 4] != b"PE\0\0":
        fail("no PE header")
    sections, optional_size = struct.unpack_from("<2xH12xH", pe, header + 4)
    optional = header + 24
    if struct.unpack_from("<H", pe, optional)[0] != 0x20B:
        fail("not a 64-bit (PE32+) image")
    rva, size = struct.unpack_from("<II", pe, optional + 112 + 2 * 8)  # data directory 2
    if size == 0:
        fail("no resources at all")
    for i in range(sections):
        entry = optional + optional_size + 40 * i
        vsize, vaddr, raw_size, raw_at = struct.unpack_from("<IIII", pe, entry + 8)
        if vaddr <= rva < vaddr + max(vsize, raw_size):
            return pe[raw_at:raw_at + raw_size], vaddr
    fail("the resource directory lies in no section")


def entries(section, at):
    """(id or None for a named entry, offset, is_directory) of a directory."""
    named, numbered = struct.unpack_from("<12xHH", section, at)
    for i in range(named + numbered):
        name, target = struct.unpack_from("<II", section, at + 16 + 8 * i)
        key = None if name & 0x80000000 else name
        yield key, target & 0x7FFFFFFF, bool(target & 0x80000000)


def find(section, at, key):
    for k, target, directory in entries(section, at):
        if k == key:
            return target, directory
    return None, False


def main():
    pe = open(sys.argv[1], "rb").read()
    section, base = resource_section(pe)
    by_type, directory = find(section, 0, RT_MANIFEST)
    if by_type is None or not directory:
        fail("no manifest resource (type 24)")
    by_id, directory = find(section, by_type, 1)
    if by_id is None or not directory:
        fail("the manifest resource has no id 1 (the one Windows reads at start)")
    languages = list(entries(section, by_id))
    if len(languages) != 1 or languages[0][2]:
        fail("expected one language of manifest 1")
    rva, size = struct.unpack_from("<II", section, languages[0][1])
    text = section[rva - base:rva - base + size]
    try:
        root = ET.fromstring(text)
    except ET.ParseError as e:
        fail("the manifest is no well-formed XML: %s" % e)
    if root.tag != "{urn:schemas-microsoft-com:asm.v1}assembly" or \
            root.get("manifestVersion") != "1.0":
        fail("the manifest's root is no assembly of manifestVersion 1.0")
    settings = root.find("{urn:schemas-microsoft-com:asm.v3}application/"
                         "{urn:schemas-microsoft-com:asm.v3}windowsSettings")
    if settings is None:
        fail("the manifest has no application/windowsSettings")
    for name, (namespace, want) in WINDOWS_SETTINGS.items():
        found = settings.findall("{%s}%s" % (namespace, name))
        if len(found) != 1 or (found[0].text or "").strip() != want:
            fail("windowsSettings should hold one %s (%s) of %s" % (name, namespace, want))
    print(text.decode("utf-8"))
    print("ok     the manifest asks for GDI scaling of a DPI-unaware program")


if __name__ == "__main__":
    main()
