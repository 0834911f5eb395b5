#pragma once

// The map from the face mesh network's 468 points to the landmark layouts
// of the face tools, generated from the network's canonical mesh by
// scripts/gen_face_mesh_layouts.py (PXFaceMeshLayouts.cpp). Each entry is
// the mesh point that stands for one point of the layout.
namespace PXFaceMeshLayouts {

constexpr int kMeshPointCount = 468;

// The face salon's 95-point layout (contour 0-18 with the chin at 9, brows
// 19-38, eyes 39-62 with the corners at 39, 45, 51 and 57, nose 63-74, outer
// lip 75-86 with the corners at 75 and 81, inner lip 87-94).
extern const int kPoints95[95];
// The tracker's 39-point shape, its 10 points and its 5 points (eye
// centres, nose tip, mouth corners), and the 16-point reduction.
extern const int kPoints39[39];
extern const int kPoints16[16];
extern const int kPoints10[10];
extern const int kPoints5[5];
// Each mesh point's mirror image: the point that stands for it on the
// other side of the face (points on the middle line stand for themselves).
extern const int kMirror[kMeshPointCount];

} // namespace PXFaceMeshLayouts
