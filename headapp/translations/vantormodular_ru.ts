<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru">
<context>
    <name>CEditionSelectDlg</name>
    <message>
        <source>Devicetype</source>
        <translation>Тип устройства</translation>
    </message>
    <message>
        <source>Please select your connected type of device below:</source>
        <translation>Выберите ниже тип подключённого устройства:</translation>
    </message>
    <message>
        <source>Do not ask again</source>
        <translation>Больше не спрашивать</translation>
    </message>
    <message>
        <source>No assembly description (*.asm) was found in these folders:
%1</source>
        <translation>В этих папках не найдено описание сборки (*.asm):
%1</translation>
    </message>
</context>
<context>
    <name>CPropPageAdd</name>
    <message>
        <source>Add</source>
        <translation>Доп.</translation>
    </message>
    <message>
        <source>Repetitions</source>
        <translation>Повторения</translation>
    </message>
    <message>
        <source>Bracketing</source>
        <translation>Брекетинг</translation>
    </message>
    <message>
        <source>Camera Timings</source>
        <translation>Времена камеры</translation>
    </message>
    <message>
        <source>Preshoot time</source>
        <translation>Время предспуска</translation>
    </message>
    <message>
        <source>Exposure time</source>
        <translation>Время экспозиции</translation>
    </message>
    <message>
        <source>Recover time</source>
        <translation>Время восстановления</translation>
    </message>
    <message>
        <source>Additional Tweaks</source>
        <translation>Дополнительные настройки</translation>
    </message>
    <message>
        <source>Horizontal speed</source>
        <translation>Гориз. скорость</translation>
    </message>
    <message>
        <source>Vertical speed</source>
        <translation>Верт. скорость</translation>
    </message>
</context>
<context>
    <name>CPropPageHZ</name>
    <message>
        <source>H</source>
        <translation>H</translation>
    </message>
    <message>
        <source>Optimize tile count</source>
        <translation>Оптимизировать число кадров</translation>
    </message>
    <message>
        <source>Quickshot</source>
        <translation>Быстрая съёмка</translation>
    </message>
    <message>
        <source>Meander</source>
        <translation>Меандр</translation>
    </message>
    <message>
        <source>Horizontal field of vision</source>
        <translation>Горизонтальное поле</translation>
    </message>
    <message>
        <source>Tile  count</source>
        <translation>Число остановок</translation>
    </message>
    <message>
        <source>Twisting limitation</source>
        <translation>Предел поворота</translation>
    </message>
</context>
<context>
    <name>CPropPageLaser</name>
    <message>
        <source>Disto</source>
        <translation>Дальн.</translation>
    </message>
    <message>
        <source>Distance:</source>
        <translation>Расстояние:</translation>
    </message>
    <message>
        <source>error</source>
        <translation>ошибка</translation>
    </message>
    <message>
        <source>Measure</source>
        <translation>Измерить</translation>
    </message>
    <message>
        <source>Measure the distance and switch the laser pointer on</source>
        <translation>Измерить расстояние и включить лазерный указатель</translation>
    </message>
</context>
<context>
    <name>CPropPageMain</name>
    <message>
        <source>Auto</source>
        <translation>Авто</translation>
    </message>
    <message>
        <source>Start or continue the recording</source>
        <translation>Начать или продолжить съёмку</translation>
    </message>
    <message>
        <source>Pause; while paused: back to the last resume point</source>
        <translation>Пауза; во время паузы: назад к последней точке возобновления</translation>
    </message>
    <message>
        <source>Abort the recording</source>
        <translation>Прервать съёмку</translation>
    </message>
    <message>
        <source>Close the program</source>
        <translation>Закрыть программу</translation>
    </message>
    <message>
        <source>Load a profile from a file</source>
        <translation>Загрузить профиль из файла</translation>
    </message>
    <message>
        <source>Save the script as a profile</source>
        <translation>Сохранить сценарий как профиль</translation>
    </message>
    <message>
        <source>Release the camera</source>
        <translation>Спуск затвора</translation>
    </message>
    <message>
        <source>Profile</source>
        <translation>Профиль</translation>
    </message>
    <message>
        <source>The key &quot;%1&quot; of %2 is not understood; it is ignored.</source>
        <translation>Клавиша &quot;%1&quot; в %2 не распознана и игнорируется.</translation>
    </message>
    <message>
        <source>it names operation %1, but the script has %2</source>
        <translation>в нём указана операция %1, а в сценарии их %2</translation>
    </message>
    <message>
        <source>no port is configured</source>
        <translation>порт не задан</translation>
    </message>
    <message>
        <source>the bus did not accept it</source>
        <translation>шина его не приняла</translation>
    </message>
    <message>
        <source>The recording cannot be resumed from %1: %2.</source>
        <translation>Съёмку нельзя продолжить из %1: %2.</translation>
    </message>
    <message>
        <source>The recording worker could not be started.</source>
        <translation>Не удалось запустить съёмку.</translation>
    </message>
    <message>
        <source>The hibernation file %1 cannot be written: %2</source>
        <translation>Файл гибернации %1 не удаётся записать: %2</translation>
    </message>
    <message>
        <source>The script cannot be computed from the settings: %1</source>
        <translation>Сценарий не удаётся рассчитать по настройкам: %1</translation>
    </message>
    <message>
        <source>The profile &quot;%1&quot; was not saved. %2</source>
        <translation>Профиль &quot;%1&quot; не сохранён. %2</translation>
    </message>
    <message>
        <source>START</source>
        <translation>СТАРТ</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Пауза</translation>
    </message>
    <message>
        <source>Abort</source>
        <translation>Прервать</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Закрыть</translation>
    </message>
    <message>
        <source>Browse</source>
        <translation>Обзор</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Сохранить</translation>
    </message>
    <message>
        <source>Shot</source>
        <translation>Снимок</translation>
    </message>
    <message>
        <source>Port: sending</source>
        <translation>Порт: передача</translation>
    </message>
    <message>
        <source>Port: receiving</source>
        <translation>Порт: приём</translation>
    </message>
    <message>
        <source>Battery of the head</source>
        <translation>Аккумулятор головки</translation>
    </message>
    <message>
        <source>Power of the PC</source>
        <translation>Питание ПК</translation>
    </message>
    <message>
        <source>%1
All ports are searched.</source>
        <translation>%1
Поиск на всех портах.</translation>
    </message>
    <message>
        <source>%1 (the ports tried failed as before)</source>
        <translation>%1 (проверенные порты не ответили, как и прежде)</translation>
    </message>
    <message>
        <source>No serial port from COM1 to COM99 could be opened.</source>
        <translation>Не удалось открыть ни один последовательный порт от COM1 до COM99.</translation>
    </message>
    <message>
        <source>%1: no serial port</source>
        <translation>%1: не последовательный порт</translation>
    </message>
    <message>
        <source>%1: cannot be opened (%2)</source>
        <translation>%1: не удаётся открыть (%2)</translation>
    </message>
    <message>
        <source>%1: no module answered</source>
        <translation>%1: ни один модуль не ответил</translation>
    </message>
    <message>
        <source>%1: the search was cut short</source>
        <translation>%1: поиск прерван</translation>
    </message>
    <message>
        <source>%1: the head answered</source>
        <translation>%1: головка ответила</translation>
    </message>
    <message numerus="yes">
        <source>and %n more port(s)</source>
        <translation>
            <numerusform>и ещё %n порт</numerusform>
            <numerusform>и ещё %n порта</numerusform>
            <numerusform>и ещё %n портов</numerusform>
        </translation>
    </message>
    <message>
        <source>A recording is paused. Close the program? The recording is kept and continues where it stands at the next start.</source>
        <translation>Съёмка приостановлена. Закрыть программу? Съёмка сохраняется и продолжится с того же места при следующем запуске.</translation>
    </message>
    <message>
        <source>A recording is running. Close the program? The recording is stopped and the drives are parked.</source>
        <translation>Идёт съёмка. Закрыть программу? Съёмка будет остановлена, а приводы припаркованы.</translation>
    </message>
</context>
<context>
    <name>CPropPageRemote</name>
    <message>
        <source>Man</source>
        <translation>Ручн.</translation>
    </message>
    <message>
        <source>Go horizontal</source>
        <translation>Перейти по горизонтали</translation>
    </message>
    <message>
        <source>Move the horizontal drive to the target angle</source>
        <translation>Переместить горизонтальный привод на заданный угол</translation>
    </message>
    <message>
        <source>Go vertical</source>
        <translation>Перейти по вертикали</translation>
    </message>
    <message>
        <source>Move the vertical drive to the target angle</source>
        <translation>Переместить вертикальный привод на заданный угол</translation>
    </message>
    <message>
        <source>Zero</source>
        <translation>Ноль</translation>
    </message>
    <message>
        <source>Make the current horizontal position the zero</source>
        <translation>Сделать текущее горизонтальное положение нулевым</translation>
    </message>
    <message>
        <source>Shot</source>
        <translation>Снимок</translation>
    </message>
    <message>
        <source>Release the camera at this position; pressed again: stop</source>
        <translation>Спуск затвора в этом положении; повторное нажатие: остановить</translation>
    </message>
    <message>
        <source>Release series</source>
        <translation>Серия спусков</translation>
    </message>
    <message>
        <source>Phase of the release series: waiting, pre-shot, release</source>
        <translation>Фаза серии спусков: ожидание, предварительный спуск, спуск</translation>
    </message>
    <message>
        <source>Turntable pad</source>
        <translation>Панель поворотного стола</translation>
    </message>
    <message>
        <source>Turn left, stop, turn right (also the Left and Right keys)</source>
        <translation>Поворот влево, стоп, поворот вправо (также клавиши Влево и Вправо)</translation>
    </message>
    <message>
        <source>Direction pad</source>
        <translation>Панель направлений</translation>
    </message>
    <message>
        <source>Turn left or right, tilt up or down, stop in the middle (also the arrow keys)</source>
        <translation>Поворот влево или вправо, наклон вверх или вниз, стоп в центре (также клавиши со стрелками)</translation>
    </message>
    <message>
        <source>Zoom in</source>
        <translation>Приблизить</translation>
    </message>
    <message>
        <source>One millimetre longer focal length</source>
        <translation>Фокусное расстояние на миллиметр больше</translation>
    </message>
    <message>
        <source>Zoom out</source>
        <translation>Отдалить</translation>
    </message>
    <message>
        <source>One millimetre shorter focal length</source>
        <translation>Фокусное расстояние на миллиметр меньше</translation>
    </message>
</context>
<context>
    <name>CPropPageVZ</name>
    <message>
        <source>V</source>
        <translation>V</translation>
    </message>
    <message>
        <source>Twistermode</source>
        <translation>Режим твистера</translation>
    </message>
    <message>
        <source>Upper angle border</source>
        <translation>Верхняя граница угла</translation>
    </message>
    <message>
        <source>Lower angle border</source>
        <translation>Нижняя граница угла</translation>
    </message>
    <message>
        <source>Stopover count</source>
        <translation>Число остановок</translation>
    </message>
</context>
<context>
    <name>CPropPageZoom</name>
    <message>
        <source>Z</source>
        <translation>Z</translation>
    </message>
    <message>
        <source>Lens:</source>
        <translation>Объектив:</translation>
    </message>
</context>
<context>
    <name>CRecordingThread</name>
    <message>
        <source>Recording stopped: the connection to the head was lost</source>
        <translation>Съёмка остановлена: связь с головкой потеряна</translation>
    </message>
    <message>
        <source>Recording aborted</source>
        <translation>Съёмка прервана</translation>
    </message>
</context>
<context>
    <name>CSaveAs</name>
    <message>
        <source>Save as...</source>
        <translation>Сохранить как...</translation>
    </message>
    <message>
        <source>Please enter a name for the profile.</source>
        <translation>Введите имя профиля.</translation>
    </message>
    <message>
        <source>A profile name must not contain &quot;/&quot; or &quot;..&quot;.</source>
        <translation>Имя профиля не может содержать &quot;/&quot; или &quot;..&quot;.</translation>
    </message>
    <message>
        <source>A profile name must not contain control characters.</source>
        <translation>Имя профиля не может содержать управляющие символы.</translation>
    </message>
</context>
<context>
    <name>CVantorModularApp</name>
    <message>
        <source>%1 cannot be created: %2</source>
        <translation>Невозможно создать %1: %2</translation>
    </message>
    <message>
        <source>%1 cannot be written: %2</source>
        <translation>Невозможно записать %1: %2</translation>
    </message>
    <message>
        <source>%1 cannot be kept as %2: %3</source>
        <translation>Невозможно сохранить %1 как %2: %3</translation>
    </message>
    <message>
        <source>%1 cannot be replaced: %2</source>
        <translation>Невозможно заменить %1: %2</translation>
    </message>
    <message>
        <source>The settings file %1 cannot be read: %2. The program goes on with the default settings.</source>
        <translation>Невозможно прочитать файл настроек %1: %2. Программа продолжает работу с настройками по умолчанию.</translation>
    </message>
    <message>
        <source>The edition name &quot;%1&quot; is no file name; it is taken as none.</source>
        <translation>Имя редакции &quot;%1&quot; не является именем файла и не используется.</translation>
    </message>
    <message>
        <source>The assembly file %1 cannot be read: %2</source>
        <translation>Невозможно прочитать файл сборки %1: %2</translation>
    </message>
    <message>
        <source>The script file %1 cannot be read: %2. The program starts with an empty script.</source>
        <translation>Невозможно прочитать файл сценария %1: %2. Программа начинает с пустым сценарием.</translation>
    </message>
    <message>
        <source>The script was not saved. %1</source>
        <translation>Сценарий не сохранён. %1</translation>
    </message>
    <message>
        <source>The settings were not saved. %1</source>
        <translation>Настройки не сохранены. %1</translation>
    </message>
    <message>
        <source>The log file %1 cannot be opened: %2</source>
        <translation>Файл журнала %1 не удаётся открыть: %2</translation>
    </message>
    <message>
        <source>No assembly description (*.asm) was found, and the program cannot run without one. Folders searched:
%1</source>
        <translation>Описание сборки (*.asm) не найдено, а без него программа не может работать. Просмотренные папки:
%1</translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>unknown option &quot;%1&quot;</source>
        <translation>неизвестный параметр &quot;%1&quot;</translation>
    </message>
    <message>
        <source>unexpected argument &quot;%1&quot;: the program opens no files</source>
        <translation>неожиданный аргумент &quot;%1&quot;: программа не открывает файлы</translation>
    </message>
    <message>
        <source>Usage: %1 [--help | --version]
Controls a modular motorised panoramic head from its window.

  -h, --help     show this help and end
  -v, --version  show the version and end

Settings, assembly descriptions and scripts are kept in the folder
VANTORmodular of your Documents folder. The window needs a display
(DISPLAY or WAYLAND_DISPLAY, or a platform in QT_QPA_PLATFORM).
</source>
        <translation>Использование: %1 [--help | --version]
Управляет модульной моторизованной панорамной головкой из своего окна.

  -h, --help     показать эту справку и завершить работу
  -v, --version  показать версию и завершить работу

Настройки, описания сборок и сценарии хранятся в папке
VANTORmodular вашей папки «Документы». Окну нужен дисплей
(DISPLAY или WAYLAND_DISPLAY, либо платформа в QT_QPA_PLATFORM).
</translation>
    </message>
    <message>
        <source>%1: the window needs a display, and none is set (DISPLAY and WAYLAND_DISPLAY are empty). Start the program on the desktop.
</source>
        <translation>%1: окну нужен дисплей, но он не задан (DISPLAY и WAYLAND_DISPLAY пусты). Запустите программу на рабочем столе.
</translation>
    </message>
    <message>
        <source>Try &quot;%1 --help&quot; for more information.
</source>
        <translation>Подробнее: &quot;%1 --help&quot;.
</translation>
    </message>
</context>
<context>
    <name>HibernationFile</name>
    <message>
        <source>there is nothing to write</source>
        <translation>нечего записывать</translation>
    </message>
    <message>
        <source>the file is empty</source>
        <translation>файл пуст</translation>
    </message>
    <message>
        <source>the file is too large</source>
        <translation>файл слишком большой</translation>
    </message>
    <message>
        <source>the file is too short</source>
        <translation>файл слишком короткий</translation>
    </message>
    <message>
        <source>out of memory</source>
        <translation>недостаточно памяти</translation>
    </message>
</context>
<context>
    <name>VantorStrings</name>
    <message>
        <source>Searching for VANTORmodular...</source>
        <extracomment>201</extracomment>
        <translation>Поиск VANTORmodular...</translation>
    </message>
    <message>
        <source>Initialization failed</source>
        <extracomment>202</extracomment>
        <translation>Ошибка инициализации</translation>
    </message>
    <message>
        <source>Initialization successfully completed.</source>
        <extracomment>203</extracomment>
        <translation>Инициализация успешно завершена.</translation>
    </message>
    <message>
        <source>Last used configuration</source>
        <extracomment>204</extracomment>
        <translation>Последняя конфигурация</translation>
    </message>
    <message>
        <source>Recording started</source>
        <extracomment>205</extracomment>
        <translation>Съёмка начата</translation>
    </message>
    <message>
        <source>Recording paused</source>
        <extracomment>206</extracomment>
        <translation>Съёмка приостановлена</translation>
    </message>
    <message>
        <source>Unknown operation</source>
        <extracomment>207</extracomment>
        <translation>Неизвестная операция</translation>
    </message>
    <message>
        <source>Moving horizontal to</source>
        <extracomment>208</extracomment>
        <translation>Горизонтальное движение к</translation>
    </message>
    <message>
        <source>Moving vertical to</source>
        <extracomment>209</extracomment>
        <translation>Вертикальное движение к</translation>
    </message>
    <message>
        <source>Waiting...</source>
        <extracomment>210</extracomment>
        <translation>Ожидание...</translation>
    </message>
    <message>
        <source>Waiting on camera</source>
        <extracomment>211</extracomment>
        <translation>Ожидание камеры</translation>
    </message>
    <message>
        <source>Preshot</source>
        <extracomment>212</extracomment>
        <translation>Предспуск</translation>
    </message>
    <message>
        <source>Shot</source>
        <extracomment>213</extracomment>
        <translation>Спуск</translation>
    </message>
    <message>
        <source>Release</source>
        <extracomment>214</extracomment>
        <translation>Отпускание</translation>
    </message>
    <message>
        <source>Recording successfully finished</source>
        <extracomment>215</extracomment>
        <translation>Съёмка успешно завершена</translation>
    </message>
    <message>
        <source>Recording is being interrupted</source>
        <extracomment>216</extracomment>
        <translation>Съёмка прерывается</translation>
    </message>
    <message>
        <source>Recording is being canceled</source>
        <extracomment>217</extracomment>
        <translation>Съёмка отменяется</translation>
    </message>
    <message>
        <source>This file already exists. Do you want to overwrite it ?</source>
        <extracomment>218 (the extension of script and profile files; not translated) 219</extracomment>
        <translation>Этот файл уже существует. Перезаписать его?</translation>
    </message>
    <message>
        <source>The specified file could not be opened.</source>
        <extracomment>220</extracomment>
        <translation>Не удалось открыть указанный файл.</translation>
    </message>
    <message>
        <source>Computation in progress... please wait</source>
        <extracomment>221</extracomment>
        <translation>Идёт расчёт... подождите</translation>
    </message>
    <message>
        <source>Profilefile (*.txt)|*.txt||</source>
        <extracomment>222</extracomment>
        <translation>Файл профиля (*.txt)|*.txt||</translation>
    </message>
    <message>
        <source>VANTORmodular 1.0
Control of modular motorised panoramic heads</source>
        <extracomment>223</extracomment>
        <translation>VANTORmodular 1.0
Управление модульными моторизованными панорамными головками</translation>
    </message>
    <message>
        <source>Hibernating the recording...</source>
        <extracomment>224</extracomment>
        <translation>Съёмка замораживается...</translation>
    </message>
    <message>
        <source>Resuming from hibernation...</source>
        <extracomment>225</extracomment>
        <translation>Продолжение после заморозки...</translation>
    </message>
    <message>
        <source>Going back to:</source>
        <extracomment>226</extracomment>
        <translation>Возврат к:</translation>
    </message>
    <message>
        <source>Parking the drives...</source>
        <extracomment>227</extracomment>
        <translation>Парковка приводов...</translation>
    </message>
    <message>
        <source>Reference run...</source>
        <extracomment>228</extracomment>
        <translation>Поиск нулевой точки...</translation>
    </message>
    <message>
        <source>Moving drive %d to %.02f°</source>
        <extracomment>229</extracomment>
        <translation>Привод %d движется к %.02f°</translation>
    </message>
    <message>
        <source>Moving zoom to </source>
        <extracomment>230</extracomment>
        <translation>Зум движется к </translation>
    </message>
    <message>
        <source>Set Iris to </source>
        <extracomment>231 (the extension of lens files; not translated) 232</extracomment>
        <translation>Диафрагма: </translation>
    </message>
    <message>
        <source>Set Lensfocus to </source>
        <extracomment>233</extracomment>
        <translation>Фокус: </translation>
    </message>
    <message>
        <source><byte value="xd"/>
Stepwidth: %.02lf°</source>
        <extracomment>234</extracomment>
        <translation><byte value="xd"/>
Шаг: %.02lf°</translation>
    </message>
    <message>
        <source>Focal Length for full frame (10%% Overl.):<byte value="xd"/>
Portrait:	f &lt; %d mm<byte value="xd"/>
Landscape: 	f &lt; %d mm</source>
        <extracomment>235</extracomment>
        <translation>Фокусное расстояние для полного кадра (перекрытие 10%%):<byte value="xd"/>
Портрет:	f &lt; %d мм<byte value="xd"/>
Альбом: 	f &lt; %d мм</translation>
    </message>
    <message>
        <source>Line stops: %s<byte value="xd"/>
</source>
        <extracomment>236</extracomment>
        <translation>Ряды: %s<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>Preparing synchronous Preshot</source>
        <extracomment>237</extracomment>
        <translation>Подготовка синхронного предспуска</translation>
    </message>
    <message>
        <source>Preparing synchronous Shot</source>
        <extracomment>238</extracomment>
        <translation>Подготовка синхронного спуска</translation>
    </message>
    <message>
        <source>The operation is not supported.</source>
        <extracomment>239</extracomment>
        <translation>Операция не поддерживается.</translation>
    </message>
    <message>
        <source>Programming H-Sync signal</source>
        <extracomment>240</extracomment>
        <translation>Программирование сигнала H-Sync</translation>
    </message>
    <message>
        <source>Doing quickshot...</source>
        <extracomment>241</extracomment>
        <translation>Быстрая съёмка...</translation>
    </message>
    <message>
        <source>Direct Datatransfer</source>
        <extracomment>242</extracomment>
        <translation>Прямая передача данных</translation>
    </message>
    <message>
        <source>Doing Twister...</source>
        <extracomment>243</extracomment>
        <translation>Твистер...</translation>
    </message>
    <message>
        <source>Stop&apos;n&apos;Go</source>
        <extracomment>244</extracomment>
        <translation>Пошагово</translation>
    </message>
    <message>
        <source>Script %s loaded</source>
        <extracomment>245</extracomment>
        <translation>Сценарий %s загружен</translation>
    </message>
    <message>
        <source>Script %s contains errors</source>
        <extracomment>246</extracomment>
        <translation>Сценарий %s содержит ошибки</translation>
    </message>
    <message>
        <source>Manual</source>
        <extracomment>247</extracomment>
        <translation>Вручную</translation>
    </message>
</context>
</TS>
