"""Finds a file inside the face mesh npm package's packed assets: the
package's loader script lists each file's byte range in
face_mesh_solution_packed_assets.data."""
import os
import re

PACKED = "face_mesh_solution_packed_assets.data"
LOADER = "face_mesh_solution_packed_assets_loader.js"


def asset(package_dir, name):
    """The bytes of the packed file whose name ends in /NAME."""
    with open(os.path.join(package_dir, LOADER), encoding="utf-8") as f:
        loader = f.read()
    m = re.search(r'"filename":\s*"[^"]*/%s",\s*"start":\s*(\d+),\s*"end":\s*(\d+)' % re.escape(name), loader)
    if not m:
        raise ValueError("%s does not list %s" % (LOADER, name))
    start, end = int(m.group(1)), int(m.group(2))
    with open(os.path.join(package_dir, PACKED), "rb") as f:
        f.seek(start)
        data = f.read(end - start)
    if len(data) != end - start:
        raise ValueError("%s is shorter than its loader says" % PACKED)
    return data
