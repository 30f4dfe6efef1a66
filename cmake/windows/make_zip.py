#!/usr/bin/env python3
"""Packs files into a zip that depends on nothing but their names, contents and modes: entries in
the order given, each with the same time and no extra fields (no access or change times, no
owner), deflated at one fixed level. Used by make_release.cmake for the release zips.

    make_zip.py <zip> <folder> <epoch seconds> <file list>

The file list holds one path per line, relative to <folder>; the zip's entries carry those paths.
"""
import os
import sys
import time
import zipfile


def main(zip_path, folder, epoch, file_list):
    when = time.gmtime(max(int(epoch), 315532800))[:6]  # a zip's dates start in 1980
    with open(file_list, encoding="utf-8") as listing:
        names = [line.rstrip("\n") for line in listing if line.strip()]
    with zipfile.ZipFile(zip_path, "w") as archive:
        for name in names:
            path = os.path.join(folder, name)
            entry = zipfile.ZipInfo(name, date_time=when)
            entry.compress_type = zipfile.ZIP_DEFLATED
            entry.create_system = 3  # Unix, so the modes below count
            entry.external_attr = (os.stat(path).st_mode & 0o100755 | 0o100644) << 16
            with open(path, "rb") as data:
                archive.writestr(entry, data.read(), compresslevel=9)


if __name__ == "__main__":
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    main(*sys.argv[1:])
