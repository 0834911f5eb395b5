<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru" sourcelanguage="en">
<context>
    <name>FileInfoFrame</name>
    <message>
        <source>File name</source>
        <translation>Имя файла</translation>
    </message>
    <message>
        <source>Document Type</source>
        <translation>Тип документа</translation>
    </message>
    <message>
        <source>File size</source>
        <translation>Размер файла</translation>
    </message>
    <message>
        <source>File creation</source>
        <translation>Создан</translation>
    </message>
    <message>
        <source>File modification</source>
        <translation>Изменён</translation>
    </message>
    <message>
        <source>Image size</source>
        <translation>Размер изображения</translation>
    </message>
    <message>
        <source>Maker</source>
        <translation>Производитель</translation>
    </message>
    <message>
        <source>Model</source>
        <translation>Модель</translation>
    </message>
    <message>
        <source>Exposure Time</source>
        <translation>Выдержка</translation>
    </message>
    <message>
        <source>F Number</source>
        <translation>Диафрагма</translation>
    </message>
    <message>
        <source>ISO</source>
        <translation>ISO</translation>
    </message>
    <message>
        <source>Flash</source>
        <translation>Вспышка</translation>
    </message>
    <message>
        <source>Focal Length</source>
        <translation>Фокусное расстояние</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>Просмотр</translation>
    </message>
    <message>
        <source>Histogram</source>
        <translation>Гистограмма</translation>
    </message>
    <message>
        <source>Properties</source>
        <translation>Свойства</translation>
    </message>
    <message>
        <source>Animation</source>
        <translation>Анимация</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Histogram</source>
        <translation>Гистограмма</translation>
    </message>
    <message>
        <source>IDS_FILE</source>
        <translation>Файл</translation>
    </message>
    <message>
        <source>IDS_OPEN</source>
        <translation>Открыть</translation>
    </message>
    <message>
        <source>IDS_SAVEAS</source>
        <translation>Сохранить как...</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>Выход</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Правка</translation>
    </message>
    <message>
        <source>IDS_VIEW</source>
        <translation>Вид</translation>
    </message>
    <message>
        <source>IDS_MENU_ACTUALSIZE</source>
        <translation>Реальный размер</translation>
    </message>
    <message>
        <source>Ctrl+0</source>
        <translation>Ctrl+0</translation>
    </message>
    <message>
        <source>IDS_MENU_FITIN</source>
        <translation>Вписать в окно</translation>
    </message>
    <message>
        <source>Ctrl+9</source>
        <translation>Ctrl+9</translation>
    </message>
    <message>
        <source>IDS_MENU_ZOOMIN</source>
        <translation>Увеличить</translation>
    </message>
    <message>
        <source>IDS_MENU_ZOOMOUT</source>
        <translation>Уменьшить</translation>
    </message>
    <message>
        <source>IDS_BEFORE_AFTER</source>
        <translation>До / после</translation>
    </message>
    <message>
        <source>Ctrl+B</source>
        <translation>Ctrl+B</translation>
    </message>
    <message>
        <source>IDS_HELP</source>
        <translation>Справка</translation>
    </message>
    <message>
        <source>IDS_MENU_ONLINE_HELP</source>
        <translation>Справка в Интернете</translation>
    </message>
    <message>
        <source>IDS_MENU_FAQ</source>
        <translation>Часто задаваемые вопросы</translation>
    </message>
    <message>
        <source>IDS_MENU_CCS</source>
        <translation>Связаться со службой поддержки</translation>
    </message>
    <message>
        <source>IDS_ABOUT</source>
        <translation>О программе</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Язык</translation>
    </message>
    <message>
        <source>The language is switched successfully, please restart your application.</source>
        <translation>Язык успешно изменён. Перезапустите приложение.</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Добавить</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Удалить</translation>
    </message>
    <message>
        <source>Batch Noise Reduction</source>
        <translation>Пакетное шумоподавление</translation>
    </message>
    <message>
        <source>Thumbnails</source>
        <translation>Эскизы</translation>
    </message>
    <message>
        <source>Save As</source>
        <translation>Сохранить как</translation>
    </message>
    <message>
        <source>Revert to Original</source>
        <translation>Вернуть исходное</translation>
    </message>
    <message>
        <source>View Original</source>
        <translation>Показать исходное</translation>
    </message>
    <message>
        <source>Rotate Left</source>
        <translation>Повернуть влево</translation>
    </message>
    <message>
        <source>Rotate Right</source>
        <translation>Повернуть вправо</translation>
    </message>
    <message>
        <source>Photo(s)</source>
        <translation>фото</translation>
    </message>
    <message>
        <source>IDS_PIX</source>
        <translation>пикс.</translation>
    </message>
    <message>
        <source>IDS_SAVE_PROMPT</source>
        <translation>Если не сохранить изменения, они будут потеряны.</translation>
    </message>
    <message>
        <source>The current file cannot be opened. It is either damaged or unsupported.</source>
        <translation>Не удаётся открыть файл. Он повреждён или не поддерживается.</translation>
    </message>
    <message>
        <source>This photo is too large to be edited on this computer.</source>
        <translation>Эта фотография слишком велика для редактирования на этом компьютере.</translation>
    </message>
    <message>
        <source>The language could not be saved. Check that the settings folder can be written.</source>
        <translation>Не удалось сохранить язык. Проверьте, что в папку настроек можно записывать.</translation>
    </message>
</context>
<context>
    <name>PXAIFrame</name>
    <message>
        <source>Original</source>
        <translation>Оригинал</translation>
    </message>
    <message>
        <source>Lowlight Recovery</source>
        <translation>Восстановление при слабом освещении</translation>
    </message>
    <message>
        <source>Noise Reduction</source>
        <translation>Шумоподавление</translation>
    </message>
    <message>
        <source>Haze Removal</source>
        <translation>Удаление дымки</translation>
    </message>
    <message>
        <source>The performance of AI inference depends on your hardware and memory, and it may take longer for large size image. </source>
        <translation>Скорость работы ИИ зависит от оборудования и объёма памяти; обработка больших изображений может занять больше времени. </translation>
    </message>
    <message>
        <source>AI Retouch</source>
        <translation>ИИ-ретушь</translation>
    </message>
</context>
<context>
    <name>PXAdjustingFrame</name>
    <message>
        <source>IDS_CONTRAST</source>
        <translation>Контраст</translation>
    </message>
    <message>
        <source>Exposure</source>
        <translation>Экспозиция</translation>
    </message>
    <message>
        <source>Sharpness</source>
        <translation>Резкость</translation>
    </message>
    <message>
        <source>Blur</source>
        <translation>Размытие</translation>
    </message>
    <message>
        <source>Temperature</source>
        <translation>Температура</translation>
    </message>
    <message>
        <source>Tint</source>
        <translation>Оттенок</translation>
    </message>
    <message>
        <source>Highlights</source>
        <translation>Светлые участки</translation>
    </message>
    <message>
        <source>Shadows</source>
        <translation>Тени</translation>
    </message>
    <message>
        <source>IDS_SATURATION</source>
        <translation>Насыщенность</translation>
    </message>
    <message>
        <source>Vibrance</source>
        <translation>Красочность</translation>
    </message>
    <message>
        <source>Enhancement</source>
        <translation>Улучшение</translation>
    </message>
    <message>
        <source>Red</source>
        <translation>Красный</translation>
    </message>
    <message>
        <source>Green</source>
        <translation>Зелёный</translation>
    </message>
    <message>
        <source>Blue</source>
        <translation>Синий</translation>
    </message>
    <message>
        <source>Opacity</source>
        <translation>Непрозрачность</translation>
    </message>
    <message>
        <source>IDS_VIGNETTING</source>
        <translation>Виньетирование</translation>
    </message>
    <message>
        <source>Color Adjustment</source>
        <translation>Настройка цвета</translation>
    </message>
    <message>
        <source>Luminance</source>
        <translation>Яркостный шум</translation>
    </message>
    <message>
        <source>Chrominance</source>
        <translation>Цветовой шум</translation>
    </message>
    <message>
        <source>Noise Reduction</source>
        <translation>Шумоподавление</translation>
    </message>
    <message>
        <source>Amount</source>
        <translation>Сила</translation>
    </message>
    <message>
        <source>Haze Removal</source>
        <translation>Удаление дымки</translation>
    </message>
</context>
<context>
    <name>PXBatchDenoiseDialog</name>
    <message>
        <source>Batch Noise Reduction</source>
        <translation>Пакетное шумоподавление</translation>
    </message>
</context>
<context>
    <name>PXBatchDenoiseFrame</name>
    <message>
        <source>Luminance</source>
        <translation>Яркостный шум</translation>
    </message>
    <message>
        <source>Chrominance</source>
        <translation>Цветовой шум</translation>
    </message>
    <message>
        <source>IDS_START</source>
        <translation>Начать</translation>
    </message>
    <message>
        <source>IDS_CANCEL</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>The photos cannot be written to this folder. Choose another one.</source>
        <translation>В эту папку невозможно записать фотографии. Выберите другую.</translation>
    </message>
    <message>
        <source>IDS_PROCESSING</source>
        <translation>Обработка...</translation>
    </message>
    <message>
        <source>IDS_BATCH_FINISHED</source>
        <translation>Обработка завершена. Успешно: %1, с ошибкой: %2.</translation>
    </message>
</context>
<context>
    <name>PXCartoonFrame</name>
    <message>
        <source>Original</source>
        <translation>Оригинал</translation>
    </message>
    <message>
        <source>Classic</source>
        <translation>Классика</translation>
    </message>
    <message>
        <source>Portrait</source>
        <translation>Портрет</translation>
    </message>
    <message>
        <source>Note: Portrait mode is only suitable for busts or selfies.</source>
        <translation>Примечание: режим «Портрет» подходит только для поясных портретов и селфи.</translation>
    </message>
    <message>
        <source>AI Cartoonization</source>
        <translation>ИИ-мультипликация</translation>
    </message>
</context>
<context>
    <name>PXCropFrame</name>
    <message>
        <source>Free</source>
        <translation>Свободно</translation>
    </message>
    <message>
        <source>Square</source>
        <translation>Квадрат</translation>
    </message>
    <message>
        <source>Selection</source>
        <translation>Выделение</translation>
    </message>
    <message>
        <source>Width:</source>
        <translation>Ширина:</translation>
    </message>
    <message>
        <source>Height:</source>
        <translation>Высота:</translation>
    </message>
    <message>
        <source>X:</source>
        <translation>X:</translation>
    </message>
    <message>
        <source>Y:</source>
        <translation>Y:</translation>
    </message>
    <message>
        <source>Ratio</source>
        <translation>Пропорции</translation>
    </message>
    <message>
        <source>Crop</source>
        <translation>Обрезка</translation>
    </message>
</context>
<context>
    <name>PXEditingFrame</name>
    <message>
        <source>The edit could not be applied to this photo.</source>
        <translation>Не удалось применить изменение к этой фотографии.</translation>
    </message>
    <message>
        <source>This tool&apos;s model is not installed.</source>
        <translation>Модель этого инструмента не установлена.</translation>
    </message>
</context>
<context>
    <name>PXEffectFrame</name>
    <message>
        <source>Original</source>
        <translation>Оригинал</translation>
    </message>
    <message>
        <source>Lomo</source>
        <translation>Ломо</translation>
    </message>
    <message>
        <source>Vivid</source>
        <translation>Яркий</translation>
    </message>
    <message>
        <source>Soft Light</source>
        <translation>Мягкий свет</translation>
    </message>
    <message>
        <source>Dark Light</source>
        <translation>Тёмный свет</translation>
    </message>
    <message>
        <source>Super Nature</source>
        <translation>Супер природа</translation>
    </message>
    <message>
        <source>Chill</source>
        <translation>Прохлада</translation>
    </message>
    <message>
        <source>Psychedelic</source>
        <translation>Психоделика</translation>
    </message>
    <message>
        <source>Old Photo</source>
        <translation>Старое фото</translation>
    </message>
    <message>
        <source>Frosted Glass</source>
        <translation>Матовое стекло</translation>
    </message>
    <message>
        <source>Painterly</source>
        <translation>Живопись</translation>
    </message>
    <message>
        <source>Color Superimpose</source>
        <translation>Наложение цветов</translation>
    </message>
    <message>
        <source>Super B/W</source>
        <translation>Супер Ч/Б</translation>
    </message>
    <message>
        <source>Pencil Sketch</source>
        <translation>Карандашный набросок</translation>
    </message>
    <message>
        <source>Filters</source>
        <translation>Фильтры</translation>
    </message>
    <message>
        <source>Classic</source>
        <translation>Классика</translation>
    </message>
    <message>
        <source>Black and White Film</source>
        <translation>Чёрно-белая плёнка</translation>
    </message>
</context>
<context>
    <name>PXFaceFrame</name>
    <message>
        <source>IDS_SKIN_SOFT</source>
        <translation>Смягчение кожи</translation>
    </message>
    <message>
        <source>IDS_SKIN_WHITEN</source>
        <translation>Осветление кожи</translation>
    </message>
    <message>
        <source>Shine Removal</source>
        <translation>Удаление блеска</translation>
    </message>
    <message>
        <source>Eye Circles Removal</source>
        <translation>Удаление кругов под глазами</translation>
    </message>
    <message>
        <source>Blemish Removal</source>
        <translation>Удаление дефектов кожи</translation>
    </message>
    <message>
        <source>Face Clean</source>
        <translation>Чистка лица</translation>
    </message>
    <message>
        <source>Failed to recognize face, It is either obscured or too small.</source>
        <translation>Лицо не распознано: оно закрыто или слишком мало.</translation>
    </message>
</context>
<context>
    <name>PXFaceMaskFrame</name>
    <message>
        <source>Mask Mode</source>
        <translation>Тип маски</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Нет</translation>
    </message>
    <message>
        <source>Mosaic</source>
        <translation>Мозаика</translation>
    </message>
    <message>
        <source>Blur</source>
        <translation>Размытие</translation>
    </message>
    <message>
        <source>Strength</source>
        <translation>Сила</translation>
    </message>
    <message>
        <source>Low</source>
        <translation>Низкая</translation>
    </message>
    <message>
        <source>Medium</source>
        <translation>Средняя</translation>
    </message>
    <message>
        <source>High</source>
        <translation>Высокая</translation>
    </message>
    <message>
        <source>Shape</source>
        <translation>Форма</translation>
    </message>
    <message>
        <source>Rounded Box</source>
        <translation>Скруглённый прямоугольник</translation>
    </message>
    <message>
        <source>Ellipse</source>
        <translation>Эллипс</translation>
    </message>
    <message>
        <source>Double click face rectangle to switch face.</source>
        <translation>Дважды щёлкните прямоугольник лица, чтобы выбрать другое лицо.</translation>
    </message>
    <message>
        <source>Face Mosaic</source>
        <translation>Мозаика лица</translation>
    </message>
    <message>
        <source>Failed to recognize face, It is either obscured or too small.</source>
        <translation>Лицо не распознано: оно закрыто или слишком мало.</translation>
    </message>
</context>
<context>
    <name>PXGuideDialog</name>
    <message>
        <source>IDS_AC_DONTSHOWAGAIN</source>
        <translation>Больше не показывать</translation>
    </message>
    <message>
        <source>IDS_AC_CLOSE</source>
        <translation>Закрыть</translation>
    </message>
</context>
<context>
    <name>PXPlatformUI</name>
    <message>
        <source>Version %1</source>
        <translation>Версия %1</translation>
    </message>
</context>
<context>
    <name>PXSettingsNotice</name>
    <message>
        <source>Your settings could not be saved.</source>
        <translation>Не удалось сохранить ваши настройки.</translation>
    </message>
</context>
<context>
    <name>PXStyleFrame</name>
    <message>
        <source>Original</source>
        <translation>Оригинал</translation>
    </message>
    <message>
        <source>Van Gogh</source>
        <translation>Ван Гог</translation>
    </message>
    <message>
        <source>Monet</source>
        <translation>Моне</translation>
    </message>
    <message>
        <source>Cezanne</source>
        <translation>Сезанн</translation>
    </message>
    <message>
        <source>Ukiyoe</source>
        <translation>Укиё-э</translation>
    </message>
    <message>
        <source>Candy</source>
        <translation>Конфета</translation>
    </message>
    <message>
        <source>Mosaic</source>
        <translation>Мозаика</translation>
    </message>
    <message>
        <source>Pointillism</source>
        <translation>Пуантилизм</translation>
    </message>
    <message>
        <source>Neon Light</source>
        <translation>Неоновый свет</translation>
    </message>
    <message>
        <source>Starry Night</source>
        <translation>Звёздная ночь</translation>
    </message>
    <message>
        <source>Udine</source>
        <translation>Удине</translation>
    </message>
    <message>
        <source>AI Style Transfer</source>
        <translation>ИИ-перенос стиля</translation>
    </message>
</context>
<context>
    <name>PXToolsFrame</name>
    <message>
        <source>Adjust</source>
        <translation>Настройка</translation>
    </message>
    <message>
        <source>Face Clean</source>
        <translation>Чистка лица</translation>
    </message>
    <message>
        <source>Face Mosaic</source>
        <translation>Мозаика лица</translation>
    </message>
    <message>
        <source>Filters</source>
        <translation>Фильтры</translation>
    </message>
    <message>
        <source>AI Style Transfer</source>
        <translation>ИИ-перенос стиля</translation>
    </message>
    <message>
        <source>Crop</source>
        <translation>Обрезка</translation>
    </message>
    <message>
        <source>AI Retouch</source>
        <translation>ИИ-ретушь</translation>
    </message>
    <message>
        <source>AI Cartoonization</source>
        <translation>ИИ-мультипликация</translation>
    </message>
</context>
<context>
    <name>PXWizardFrame</name>
    <message>
        <source>IDS_IMPORT</source>
        <translation>Импорт</translation>
    </message>
    <message>
        <source>IDS_OR</source>
        <translation>Или</translation>
    </message>
    <message>
        <source>IDS_DARGDROP</source>
        <translation>Перетащите фотографии сюда</translation>
    </message>
</context>
<context>
    <name>QImageWriter</name>
    <message>
        <source>Unknown error</source>
        <translation>Неизвестная ошибка</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Open File</source>
        <translation>Открыть файл</translation>
    </message>
    <message>
        <source>Select Folder</source>
        <translation>Выбрать папку</translation>
    </message>
    <message>
        <source>Save File</source>
        <translation>Сохранить файл</translation>
    </message>
    <message>
        <source>IDS_SAVE_FILE</source>
        <translation>Сохранить файл</translation>
    </message>
    <message>
        <source>Cannot write %1: %2</source>
        <translation>Не удаётся записать %1: %2</translation>
    </message>
</context>
<context>
    <name>QToolBoxWidget</name>
    <message>
        <source>Restore</source>
        <translation>Сбросить</translation>
    </message>
</context>
</TS>
