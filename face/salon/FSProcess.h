#pragma once

// Face salon processing: one run of the handle's effects over a frame.
// FS_ProcessFace copies the source into the destination (row by row, each
// plane at its own pitch), merges the caller's parameter blocks into the
// handle's (FSMergeFaceParam: what the handle marked blocked or unavailable
// stays so), and then works in place on the destination in three passes
// over the faces:
//   skin     per selected face, through its skin-retouch context: the skin
//            mask, then deblemish, eye bags, eye brightening, teeth, shine,
//            softening with whitening, foundation, mend and bronzer;
//   makeup   per face with landmarks (the selection is not consulted),
//            through its makeup handle bound to the destination: iris
//            colour, contact lens, eye shadow, eye line, eye lash, blush,
//            lipstick;
//   reshape  per selected face with landmarks: kinds 5, 3, 4, 2, 1.
// An effect runs when its status byte for the face is 1 (on).
//
// Results: 0; -2 a missing handle, source or destination, a size of 0 or
// below, a plane missing or a pitch too small for its row; -101 a format
// the copy does not know (0x501, 0x506, 0x601, 0x603, 0x604, 0x801, 0x802
// and 0x803 are known); -102 source and destination differ in width,
// height or format, or differ in size from the frame the handle was last
// bound to; -201 a handle without its tables (failed FS_Create); -903 an
// edited face info with more faces than the handle holds; -1509 an edited
// face info while the handle serves all faces with one skin context; the
// progress callback's non-zero value, returned at once.
//
// Effect failures do not stop the run: every other effect and face is
// still processed, and the first failure's code is returned once the
// passes are done (the destination then holds everything that worked).
// A failure is any non-zero result of an effect, of binding a makeup
// handle to the destination, or of a reshape kind (the reshaper's own
// codes 2, 3 and 4 come back as -2, -101 and -201), except the results
// that only say the face offers the effect nothing to work on:
//   -1404 from the iris effects (a closed or hidden eye: no iris to paint),
//   -1    from teeth whitening (a closed mouth, one row high).
// Levels of 0 are no failure either: the effects report them as 0.
//
// Runs on the caller's thread; one handle is used by one thread at a time.

#include <cstdint>

#include "face/salon/FSHandle.h"

// Progress in percent, a reserved 0 and the caller's value. It is 4 at the
// start and grows by 4 (never above 100) after each step: per selected face
// the skin mask and each skin feature that is on (bronzer counts two); per
// face with landmarks two for binding its makeup handle and one for each
// makeup effect that is on (lens and lipstick two); per selected face one
// for each reshape kind, on or not. A non-zero result stops FS_ProcessFace
// at once with that result.
typedef int64_t (*FSProgressFn)(int64_t percent, int64_t reserved, void* user);

// blocks: one FSFaceParam per face, or null (keep the merged blocks).
// info: an edited face info whose key-point tables replace the landmarks of
// the selected faces, or null. selection: one value per face, non-zero =
// process, or null for all faces. progress may be null.
int64_t FS_ProcessFace(FSHandle* h, const __tag_IMG_OFFSCREEN* src, const FSFaceParam* blocks,
                       const FSFaceInfo* info, const int64_t* selection, __tag_IMG_OFFSCREEN* dst,
                       FSProgressFn progress, void* user);

// Inner step, exposed for its own tests: copies src's pixels into dst, each
// plane row by row at its own pitch (nothing when both frames share their
// planes). Sizes and formats must already agree. 0, -2 or -101.
int64_t FSCopyFrame(const __tag_IMG_OFFSCREEN* src, __tag_IMG_OFFSCREEN* dst);
