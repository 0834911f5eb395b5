#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

#include "face/salon/FSFaceParam.h"
#include "face/salon/PXFaceSalonParameters.h"

struct FSHandle;

// Reads the bytes of one makeup template file; empty bytes for none.
using PXTemplateReader = std::function<QByteArray(const QString& path)>;

// Turns one face's retouch record into that face's parameter block: byte
// `face` of every status array, the levels widened to 64 bits and the
// colours as 0x00BBGGRR. Every makeup kind the record switches on first
// has its template files read with `readTemplate` and parsed into the block
// (through the handle, which keeps the templates' models); the record's own
// values then override what a template set. A makeup kind that is off
// reads no file. The engine's render uses it; it is declared here so that
// the mapping can be checked on its own.
void PXFaceSalonFillBlock(FSHandle* handle, const PXFaceSalonParameters& record, int face, FSFaceParam* block,
                          const PXTemplateReader& readTemplate);
