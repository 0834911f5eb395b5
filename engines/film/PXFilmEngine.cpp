/*
 * Wraps the plain film functions in an object that owns a film table, one picture record and one
 * settings record. startFilm copies the source in and resets the picture to its defaults, the
 * apply calls then change the picture's parameters, and convet renders and copies the result out.
 * The apply calls leave m_param alone, so engineParam() keeps showing what startFilm set. The
 * table outlives single pictures: finishFilm drops the picture alone, finishEngine drops both.
 */
#include "engines/film/PXFilmEngine.h"

PXFilmEngineParam* PXFilmEngineParam::defaultEngineParam()
{
    return new PXFilmEngineParam{0, 0, 1, 100, 1.0, 1.0, 1.0, 1.0, 0, 0, 0};
}

bool PXFilmEngineParam::isDefaultSettings(const PXFilmEngineParam* p)
{
    // Null gives false. The grain model and the grain sizes take no part in the test.
    return p && p->effectType == 0 && p->effectModel == 0 && p->contrastType == 0 && p->saturationType == 0 &&
           p->specialType == 0 && p->grainIntensity == 100;
}

PXFilmEngine::PXFilmEngine(const void* table, long length)
    : m_param(PXFilmEngineParam::defaultEngineParam())
{
    startEngine(table, length);
}

PXFilmEngine::~PXFilmEngine()
{
    DisposeLKImage(&m_image);
    m_image = LKFilmImage();
    m_table.reset();
    delete m_param;
}

int PXFilmEngine::startEngine(const void* table, long length)
{
    LKFilmTableRef loaded;
    m_tableStatus = lkLoadFilmTable(table, length, &loaded);
    m_table = std::move(loaded);
    // A picture already open is bound to the new table, so that setters called later copy from it.
    if (m_image.param)
        lkBindFilmTable(&m_image, m_table);
    return m_tableStatus;
}

int PXFilmEngine::startFilm(uint8_t* src, int width, int height, int step, int flag)
{
    m_param->defaultGrainSize0 = m_param->defaultGrainSize1 = m_param->defaultGrainSize2 = 1.0;
    DisposeLKImage(&m_image);
    m_image = LKFilmImage();
    // Binding comes before the setters because they copy from the picture's own table. From here
    // on code keeps the first failure, and the later steps on the picture are skipped.
    int code = lkBindFilmTable(&m_image, m_table);
    if (code == LK_OK)
        code = SetLKParamAsDefault(&m_image);
    if (code == LK_OK)
        code = SetLKImage(&m_image, src, width, height, step, flag);
    GetFilmDefaultGrainSize(&m_param->defaultGrainSize0, width, height, 0);
    GetFilmDefaultGrainSize(&m_param->defaultGrainSize2, width, height, 2);
    GetFilmDefaultGrainSize(&m_param->defaultGrainSize1, width, height, 1);
    m_param->grainSize = m_param->defaultGrainSize0;
    if (code == LK_OK)
        code = SetFilmGrainSize(&m_image, m_param->defaultGrainSize0);
    m_param->effectType = 0;
    m_param->effectModel = 0;
    m_param->grainModel = 1;
    m_param->grainIntensity = 100;
    m_param->contrastType = m_param->saturationType = m_param->specialType = 0;
    return code;
}

int PXFilmEngine::applyFilmEffectType(FilmEffectType type)
{
    return SetFilmEffectType(&m_image, type);
}

int PXFilmEngine::applyFilmEffectModel(FilmEffectModel model)
{
    return SetFilmEffectModel(&m_image, model);
}

int PXFilmEngine::applyFilmGrainModel(FilmGrainModel model)
{
    return SetFilmGrainModel(&m_image, model);
}

int PXFilmEngine::applyFilmContrastType(FilmContrastType type)
{
    return SetFilmContrastType(&m_image, type);
}

int PXFilmEngine::applyFilmSaturationType(FilmSaturationType type)
{
    return SetFilmSaturationType(&m_image, type);
}

int PXFilmEngine::applyFilmSpecialType(FilmSpecialType type)
{
    return SetFilmSpecialType(&m_image, type);
}

int PXFilmEngine::applyFilmGrainIntensity(int intensity)
{
    return SetFilmGrainIntensity(&m_image, intensity);
}

int PXFilmEngine::applyFilmGrainSize(double size)
{
    return SetFilmGrainSize(&m_image, size);
}

int PXFilmEngine::convet(uint8_t* dst, int width, int height, int step)
{
    // lkCopyRows uses one height and one step for both buffers, so dst has to match the picture
    // exactly.
    if (!dst || width != m_image.width || height != m_image.height || step != m_image.step)
        return LK_ERR_ARGUMENT;
    const int code = ConvertLKImage(&m_image);
    if (code != LK_OK)
        return code;
    lkCopyRows(dst, m_image.output, height, step);
    return LK_OK;
}

int PXFilmEngine::getFilmDefaultGrainSize(double* out)
{
    // Asks for kind 1, whereas startFilm applies kind 0 to the picture.
    return GetFilmDefaultGrainSize(out, m_image.width, m_image.height, 1);
}

void PXFilmEngine::finishFilm()
{
    DisposeLKImage(&m_image);
    m_image = LKFilmImage();
}

void PXFilmEngine::finishEngine()
{
    finishFilm();
    m_table.reset();
    m_tableStatus = LK_ERR_NO_TABLE;
}
