#pragma once

// The film-look engine as the filter controller uses it: one engine per
// render, given the film table's bytes; startFilm on the source, the effect
// type, model and grain, then convet into the destination.
//
// Each engine holds its own copy of the film table and its own generator, so
// two engines never disturb each other and equal settings give equal bytes.

#include <algorithm>
#include <cstdint>

#include "engines/film/LKFilmEngine.h"

enum FilmEffectType : int32_t { FilmEffectTypeFirst = 0, FilmEffectTypeLast = 4 };
enum FilmEffectModel : int32_t { FilmEffectModelNone = 0, FilmEffectModelFirst = 1, FilmEffectModelLast = 28 };
enum FilmGrainModel : int32_t { FilmGrainModelNone = 0, FilmGrainModelFirst = 1, FilmGrainModelLast = 23 };
enum FilmContrastType : int32_t { FilmContrastOff = 0, FilmContrastLast = 4 };
enum FilmSaturationType : int32_t { FilmSaturationOff = 0, FilmSaturationLast = 4 };
enum FilmSpecialType : int32_t { FilmSpecialOff = 0, FilmSpecialLast = 7 };

// The settings as startFilm leaves them; nothing reads them back.
struct PXFilmEngineParam
{
    int32_t effectType;
    int32_t effectModel;
    int32_t grainModel;
    int32_t grainIntensity;
    double grainSize;
    double defaultGrainSize0;
    double defaultGrainSize2;
    double defaultGrainSize1;
    int32_t contrastType;
    int32_t saturationType;
    int32_t specialType;

    // A new record of the defaults; the caller owns it.
    static PXFilmEngineParam* defaultEngineParam();
    static bool isDefaultSettings(const PXFilmEngineParam* param);
};

class PXFilmEngine
{
public:
    // Loads the film table from `table` (exactly LK_TABLE_BYTES bytes); a
    // missing or wrong table is kept as tableStatus() and makes renders that
    // need it fail.
    PXFilmEngine(const void* table, long length);
    virtual ~PXFilmEngine();
    PXFilmEngine(const PXFilmEngine&) = delete;
    PXFilmEngine& operator=(const PXFilmEngine&) = delete;

    int startEngine(const void* table, long length);
    // 0 when the film table is loaded, else the code of its loading.
    int tableStatus() const { return m_tableStatus; }

    // Takes a copy of the source; flag 0 as the application passes it.
    int startFilm(uint8_t* src, int width, int height, int step, int flag);
    int applyFilmEffectType(FilmEffectType type);
    int applyFilmEffectModel(FilmEffectModel model);
    int applyFilmGrainModel(FilmGrainModel model);
    int applyFilmContrastType(FilmContrastType type);
    int applyFilmSaturationType(FilmSaturationType type);
    int applyFilmSpecialType(FilmSpecialType type);
    int applyFilmGrainIntensity(int intensity);
    int applyFilmGrainSize(double size);
    // Renders into dst, which must have the source's width, height and step;
    // on failure dst is not written and the code says why.
    int convet(uint8_t* dst, int width, int height, int step);
    int getFilmDefaultGrainSize(double* out);
    void finishFilm();
    void finishEngine();

    const PXFilmEngineParam& engineParam() const { return *m_param; }

private:
    LKFilmImage m_image;
    PXFilmEngineParam* m_param;
    LKFilmTableRef m_table;
    int m_tableStatus = LK_ERR_NO_TABLE;
};
