#!/usr/bin/env python3
"""Writes the map from the face mesh network's 468 points to the landmark
layouts of the face tools (pipeline/PXFaceMeshLayouts.cpp).

Input: the canonical face mesh that the network's package ships
(geometry_pipeline_metadata_landmarks.binarypb: a protobuf whose field 1 is
the mesh, with field 3 the vertex buffer of 468 x (x, y, z, u, v) floats and
field 4 the triangle index buffer). The mesh is in centimetres, x to the
photo's right, y up, z towards the camera; its vertex k is the network's
point k.

How each layout point is found on the mesh (frontal view, x and y):
  contour 0-18   the mesh's outer boundary (the edges that only one triangle
                 holds), from its point nearest the eye line at small x, over
                 the lowest point (the chin, point 9), to the point nearest
                 the eye line at large x, 19 points evenly spaced by length
  eye corners    the mesh vertices nearest the corner positions of an
                 average face below (39, 45, 51, 57)
  eye lids       the shortest edge path between the two corners that keeps
                 above (upper lid) or below (lower lid) the corner line: the
                 eye's opening holds no vertex, so that path runs along the
                 lid's edge; 5 points of each path evenly spaced by length
  inner lips     the same between the mouth corners, above or below the line
                 through the mouth's middle (88-90, 92-94); 87 and 91 are
                 the mouth corners, as the tracker lays them
  the rest       brows, nose, outer lip: the vertices nearest the positions
                 of an average face below
Average-face positions are in the mesh's own frame, read off its frontal
view (x > 0 mirrors x < 0).

Each mesh point's mirror image is the vertex nearest its position with x
negated (the mesh is symmetric).

The other layouts are taken out of the 95 points: the tracker's 39-point
shape by its placement into the 95-point set, its 10 points (eye corners,
nose wings, mouth corners, upper and lower lip middles), the 5 points (eye
centres as the vertex nearest the mean of the eye's 12 points, the nose tip
as the mesh's frontmost vertex, the mouth corners) and the 16-point set.

Usage: gen_face_mesh_layouts.py PACKAGE_DIR OUT.cpp
       gen_face_mesh_layouts.py --check PACKAGE_DIR FILE.cpp
(PACKAGE_DIR: the face mesh npm package's folder, or the metadata file itself)
"""
import heapq
import struct
import sys

import numpy as np

# Average-face positions (cm) of the layout points at small x; the points
# at large x mirror them.
LEFT_EYE = {"outer": (-4.45, 2.66), "inner": (-1.86, 2.59)}
# Brow 19-24 upper arc from the outer end to the inner one, 25-28 lower arc
# back from the inner end.
LEFT_BROW_UPPER = [(-5.72, 4.25), (-4.99, 4.80), (-3.99, 5.11), (-2.76, 5.10), (-1.90, 5.05), (-1.40, 5.01)]
LEFT_BROW_LOWER = [(-1.22, 4.14), (-2.64, 4.52), (-3.73, 4.51), (-4.59, 4.30)]
# Nose 63-68 down the left side of the bridge to the wing and under it to
# the middle; 69-74 mirror them back up.
LEFT_NOSE = [(-0.92, 1.70), (-1.05, 0.60), (-1.31, -0.67), (-1.61, -0.94), (-1.79, -0.98), (-0.95, -1.40)]
MOUTH_CORNER = (-2.46, -4.34)
# Outer lip 76-77 upper (left of the middle), 78 upper middle; 82-83 lower
# right of the middle and 84 lower middle (the left ones mirror).
OUTER_UPPER_LEFT = [(-1.91, -3.80), (-0.71, -3.33)]
OUTER_UPPER_MID = (0.0, -3.41)
OUTER_LOWER_LEFT = [(-1.84, -4.83), (-0.70, -5.29)]
OUTER_LOWER_MID = (0.0, -5.37)

# The tracker's placement of its 39 points into the 95-point set.
TRACKER39_IN_95 = [0, 3, 6, 9, 12, 15, 18, 39, 41, 42, 43, 45, 47, 48, 49, 51, 53, 54, 55, 57, 59, 60, 61,
                   67, 70, 75, 77, 78, 79, 81, 83, 84, 85, 88, 89, 90, 92, 93, 94]


def varint(b, i):
    r = s = 0
    while True:
        c = b[i]
        i += 1
        r |= (c & 0x7F) << s
        s += 7
        if c < 0x80:
            return r, i


def fields(b):
    i, out = 0, []
    while i < len(b):
        key, i = varint(b, i)
        field, wire = key >> 3, key & 7
        if wire == 0:
            v, i = varint(b, i)
        elif wire == 2:
            n, i = varint(b, i)
            v, i = b[i:i + n], i + n
        elif wire == 5:
            v, i = b[i:i + 4], i + 4
        elif wire == 1:
            v, i = b[i:i + 8], i + 8
        else:
            raise ValueError("unexpected protobuf wire type %d" % wire)
        out.append((field, wire, v))
    return out


def read_mesh(data):
    mesh = [v for f, w, v in fields(data) if f == 1 and w == 2]
    if not mesh:
        raise ValueError("no canonical mesh in the metadata")
    vertices, indices = [], []
    for f, w, v in fields(mesh[0]):
        if f == 3:
            if w == 5:
                vertices.append(struct.unpack("<f", v)[0])
            else:  # packed
                vertices.extend(struct.unpack("<%df" % (len(v) // 4), v))
        elif f == 4:
            if w == 0:
                indices.append(v)
            else:
                j = 0
                while j < len(v):
                    x, j = varint(v, j)
                    indices.append(x)
    vb = np.array(vertices, np.float64).reshape(-1, 5)
    ib = np.array(indices, np.int64).reshape(-1, 3)
    if vb.shape[0] != 468:
        raise ValueError("the canonical mesh has %d vertices, not 468" % vb.shape[0])
    return vb[:, :3], ib


def edges_of(ib):
    count = {}
    for t in ib:
        for k in range(3):
            e = tuple(sorted((int(t[k]), int(t[(k + 1) % 3]))))
            count[e] = count.get(e, 0) + 1
    return count


def nearest(P, target, exclude=()):
    d = np.hypot(P[:, 0] - target[0], P[:, 1] - target[1])
    for e in exclude:
        d[e] = np.inf
    return int(np.argmin(d))


def boundary_loop(ib):
    nxt = {}
    for (a, b), c in edges_of(ib).items():
        if c == 1:
            nxt.setdefault(a, []).append(b)
            nxt.setdefault(b, []).append(a)
    start = min(nxt)
    loop, prev, cur = [start], None, start
    while True:
        a, b = nxt[cur]
        step = b if a == prev else a
        if step == start:
            break
        loop.append(step)
        prev, cur = cur, step
    return loop


def resample(path, P, n):
    """n vertices of the path, evenly spaced by length (ends included)."""
    seg = [0.0]
    for a, b in zip(path, path[1:]):
        seg.append(seg[-1] + float(np.hypot(*(P[b, :2] - P[a, :2]))))
    out = []
    for k in range(n):
        want = seg[-1] * k / (n - 1)
        out.append(path[int(np.argmin([abs(s - want) for s in seg]))])
    return out


def shortest_path(P, ib, a, b, keep):
    """Shortest edge path from a to b over vertices for which keep(v) holds."""
    adj = {}
    for (u, v) in edges_of(ib):
        adj.setdefault(u, []).append(v)
        adj.setdefault(v, []).append(u)
    dist, back, heap = {a: 0.0}, {}, [(0.0, a)]
    while heap:
        d, u = heapq.heappop(heap)
        if u == b:
            break
        if d > dist[u]:
            continue
        for v in adj[u]:
            if v != b and not keep(v):
                continue
            nd = d + float(np.hypot(*(P[v, :2] - P[u, :2])))
            if nd < dist.get(v, np.inf):
                dist[v], back[v] = nd, u
                heapq.heappush(heap, (nd, v))
    if b not in dist:
        raise ValueError("no path between vertices %d and %d" % (a, b))
    path = [b]
    while path[-1] != a:
        path.append(back[path[-1]])
    return path[::-1]


def side_of_line(P, a, b, v):
    """> 0 above the line a-b (y up), < 0 below."""
    (x0, y0), (x1, y1) = P[a, :2], P[b, :2]
    x, y = P[v, :2]
    return (x1 - x0) * (y - y0) - (y1 - y0) * (x - x0)


def lids(P, ib, left_corner, right_corner):
    """(upper, lower) paths from left_corner to right_corner (small to large x)."""
    eps = 1e-6
    up = shortest_path(P, ib, left_corner, right_corner, lambda v: side_of_line(P, left_corner, right_corner, v) > eps)
    down = shortest_path(P, ib, left_corner, right_corner,
                         lambda v: side_of_line(P, left_corner, right_corner, v) < -eps)
    return up, down


def distinct(P, targets):
    """The nearest vertex of each target, no vertex twice."""
    chosen = []
    for t in targets:
        chosen.append(nearest(P, t, exclude=chosen))
    return chosen


def mirror(p):
    return (-p[0], p[1])


def layouts(P, ib):
    L = [None] * 95
    # Contour.
    loop = boundary_loop(ib)
    chin = min(loop, key=lambda v: P[v, 1])
    eye_y = (LEFT_EYE["outer"][1] + LEFT_EYE["inner"][1]) / 2
    left_t = min((v for v in loop if P[v, 0] < 0), key=lambda v: abs(P[v, 1] - eye_y))
    right_t = min((v for v in loop if P[v, 0] > 0), key=lambda v: abs(P[v, 1] - eye_y))
    i0 = loop.index(left_t)
    ring = loop[i0:] + loop[:i0]
    # Walk the way that passes the chin.
    if chin not in ring[:ring.index(right_t) + 1]:
        ring = [ring[0]] + ring[1:][::-1]
    path = ring[:ring.index(right_t) + 1]
    contour = resample(path, P, 19)
    ci = contour.index(chin) if chin in contour else None
    contour[9] = chin if ci is None else contour[9]
    L[0:19] = contour
    # Eyes: 39 outer corner at small x, 40-44 upper lid, 45 inner corner,
    # 46-50 lower lid back; 51 inner corner of the other eye, 52-56 upper
    # lid, 57 outer corner, 58-62 lower lid back.
    lo, li = nearest(P, LEFT_EYE["outer"]), nearest(P, LEFT_EYE["inner"])
    ri, ro = nearest(P, mirror(LEFT_EYE["inner"])), nearest(P, mirror(LEFT_EYE["outer"]))
    up, down = lids(P, ib, lo, li)
    L[39], L[45] = lo, li
    L[40:45] = resample(up, P, 7)[1:6]
    L[46:51] = resample(down, P, 7)[1:6][::-1]
    up, down = lids(P, ib, ri, ro)
    L[51], L[57] = ri, ro
    L[52:57] = resample(up, P, 7)[1:6]
    L[58:63] = resample(down, P, 7)[1:6][::-1]
    # Brows: 19-24 upper arc outer to inner, 25-28 lower arc back; 29-34
    # the other brow's upper arc inner to outer, 35-38 lower arc back.
    L[19:25] = distinct(P, LEFT_BROW_UPPER)
    L[25:29] = distinct(P, LEFT_BROW_LOWER)
    L[29:35] = distinct(P, [mirror(p) for p in LEFT_BROW_UPPER])[::-1]
    L[35:39] = distinct(P, [mirror(p) for p in LEFT_BROW_LOWER])[::-1]
    # Nose: 63-68 left side, 69-74 right side back up (k and 137 - k mirror).
    L[63:69] = [nearest(P, p) for p in LEFT_NOSE]
    L[69:75] = [nearest(P, mirror(p)) for p in LEFT_NOSE[::-1]]
    # Outer lip: 75 corner, 76-80 upper, 81 corner, 82-86 lower back.
    ml, mr = nearest(P, MOUTH_CORNER), nearest(P, mirror(MOUTH_CORNER))
    L[75], L[81] = ml, mr
    L[76:81] = ([nearest(P, p) for p in OUTER_UPPER_LEFT] + [nearest(P, OUTER_UPPER_MID)] +
                [nearest(P, mirror(p)) for p in OUTER_UPPER_LEFT[::-1]])
    L[82:87] = ([nearest(P, mirror(p)) for p in OUTER_LOWER_LEFT] + [nearest(P, OUTER_LOWER_MID)] +
                [nearest(P, p) for p in OUTER_LOWER_LEFT[::-1]])
    # Inner lip: 87 and 91 the corners, 88-90 upper, 92-94 lower back.
    up, down = lids(P, ib, ml, mr)
    L[87], L[91] = ml, mr
    L[88:91] = resample(up, P, 5)[1:4]
    L[92:95] = resample(down, P, 5)[1:4][::-1]
    assert all(v is not None for v in L)
    return L


def derived(P, L):
    t39 = [L[i] for i in TRACKER39_IN_95]
    # 10 points: eye corners (outer, inner, inner, outer), nose wings, mouth
    # corner, upper lip middle, other mouth corner, lower lip middle.
    t10 = [L[39], L[45], L[51], L[57], L[67], L[70], L[75], L[78], L[81], L[84]]
    left_c = P[L[39:51], :2].mean(axis=0)
    right_c = P[L[51:63], :2].mean(axis=0)
    tip = int(np.argmax(P[:, 2]))
    t5 = [nearest(P, left_c), nearest(P, right_c), tip, L[75], L[81]]
    # 16 points: 0 and 3 left eye corners, 1 and 2 left brow, 4 and 7 right
    # eye corners, 5 and 6 right brow, 8 and 10 mouth corners, 9 and 11 lip
    # middles, 12 and 13 cheeks, 14 chin, 15 nose.
    t16 = [L[39], L[19], L[24], L[45], L[51], L[29], L[34], L[57], L[75], L[78], L[81], L[84], L[3], L[15], L[9],
           tip]
    return t39, t10, t5, t16


def mirror_map(P):
    """Each vertex's mirror image across the mesh's middle plane (x = 0)."""
    out = []
    for v in range(len(P)):
        d = np.linalg.norm(P - np.array([-P[v, 0], P[v, 1], P[v, 2]]), axis=1)
        out.append(int(np.argmin(d)))
    if any(out[out[v]] != v for v in range(len(P))):
        raise ValueError("the canonical mesh is not mirror-symmetric")
    return out


def render(L, t39, t10, t5, t16, mirrored):
    def arr(name, values, comment):
        rows = []
        for k in range(0, len(values), 16):
            rows.append("    " + ", ".join("%d" % v for v in values[k:k + 16]) + ",")
        return ["// " + comment, "const int %s[%d] = {" % (name, len(values))] + rows + ["};", ""]
    out = ["// Generated by scripts/gen_face_mesh_layouts.py from the face mesh network's",
           "// canonical mesh; do not edit. Each entry is the mesh point (0-467) that",
           "// stands for one point of a landmark layout.",
           "#include \"pipeline/PXFaceMeshLayouts.h\"", "",
           "namespace PXFaceMeshLayouts {", ""]
    out += arr("kPoints95", L, "The face salon's 95-point layout.")
    out += arr("kPoints39", t39, "The tracker's 39-point shape.")
    out += arr("kPoints16", t16, "The 16-point reduction.")
    out += arr("kPoints10", t10, "The tracker's 10 points.")
    out += arr("kPoints5", t5, "The 5 points: eye centres, nose tip, mouth corners.")
    out += arr("kMirror", mirrored, "Each mesh point's mirror image (left and right swapped).")
    out += ["} // namespace PXFaceMeshLayouts", ""]
    return "\n".join(out)


def load(arg):
    import os
    if os.path.isdir(arg):
        sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
        import face_mesh_package
        return face_mesh_package.asset(arg, "geometry_pipeline_metadata_landmarks.binarypb")
    with open(arg, "rb") as f:
        return f.read()


def main(argv):
    check = len(argv) == 4 and argv[1] == "--check"
    if not check and len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    src, dst = (argv[2], argv[3]) if check else (argv[1], argv[2])
    P, ib = read_mesh(load(src))
    L = layouts(P, ib)
    text = render(L, *derived(P, L), mirror_map(P))
    if check:
        with open(dst) as f:
            if f.read() != text:
                sys.stderr.write("%s differs from what the script makes; run it again\n" % dst)
                return 1
        return 0
    with open(dst, "w") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
