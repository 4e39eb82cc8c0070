#!/usr/bin/python3
"""Reads every compound file the module wrote (NAME.cfb) with olefile, an independent reader, and compares its
tree, sizes and times (of the root and storages: the platform reports none for streams) with what the platform's storage read from the same file (NAME.txt)."""
import os
import sys

import olefile


def olefile_tree(path):
    ole = olefile.OleFileIO(path)
    root = ole.direntries[0]
    lines = ["/|5|0|%d|%d" % (root.createTime, root.modifyTime)]
    for entry in ole.listdir(streams=True, storages=True):
        name = "/".join(entry)
        kind = ole.get_type(name)
        direntry = ole.direntries[ole._find(name)]
        if kind == olefile.STGTY_STREAM:
            lines.append("/%s|2|%d|-|-" % (name, direntry.size))
        else:  # olefile keeps the raw FILETIME values of the entry
            lines.append("/%s|%d|0|%d|%d" % (name, kind, direntry.createTime, direntry.modifyTime))
    ole.close()
    return sorted(lines)


def main(folder):
    names = sorted(f[:-4] for f in os.listdir(folder) if f.endswith(".cfb"))
    if not names:
        print("no files in %s" % folder)
        return 1
    failed = 0
    for name in names:
        with open(os.path.join(folder, name + ".txt"), encoding="utf-8") as f:
            platform = sorted(line for line in f.read().splitlines() if line)
        try:
            independent = olefile_tree(os.path.join(folder, name + ".cfb"))
        except Exception as e:  # olefile refuses the file
            print("%s: olefile cannot read it: %s" % (name, e))
            failed += 1
            continue
        if independent != platform:
            print("%s: the trees differ\n  platform: %s\n  olefile:  %s" % (name, platform, independent))
            failed += 1
        else:
            print("%s: %d elements agree" % (name, len(platform)))
    print("%d files, %d differ" % (len(names), failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
