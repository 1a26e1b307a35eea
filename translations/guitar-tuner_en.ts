<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ru_RU">
<context>
    <name>A4Dialog</name>
    <message>
        <source>от %1 до %2 Гц</source>
        <translation>from %1 to %2 Hz</translation>
    </message>
    <message>
        <source>Ля первой октавы</source>
        <translation>A4 pitch</translation>
    </message>
    <message>
        <source>Частота ля первой октавы, %1:</source>
        <translation>Frequency of A4, %1:</translation>
    </message>
    <message>
        <source>ОК</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Укажите частоту ля: число %1</source>
        <translation>Give the frequency of A: a number %1</translation>
    </message>
    <message>
        <source>«%1» — не число; нужна частота %2, например 442 или %3</source>
        <translation>“%1” is not a number; a frequency %2 is needed, for example 442 or %3</translation>
    </message>
    <message>
        <source>«%1» вне допустимого: частота ля — %2</source>
        <translation>“%1” is out of range: the frequency of A is %2</translation>
    </message>
    <message>
        <source>«%1»: не больше двух знаков после запятой</source>
        <translation>“%1”: no more than two decimal places</translation>
    </message>
</context>
<context>
    <name>Capture</name>
    <message>
        <source>Слушает струну</source>
        <translation>Listening to the string</translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>Использование: %1 [ПАРАМЕТРЫ Qt]
Настройщик гитары: шесть кнопок струн играют эталонные звуки 1st.wav … 6th.wav
из рабочей папки; из меню программа запускается в папке стандартных звуков.
Usage: %1 [Qt options] — plays 1st.wav … 6th.wav from the working folder.

  --help, -h   эта справка / this help
  --version    версия / version
Прочие параметры передаются Qt (например, -platform wayland).
Свои звуки: guitar-tuner-tones(1); подробнее: man %1
</source>
        <translation>Usage: %1 [Qt options]
Guitar tuner: six string buttons play the reference tones 1st.wav … 6th.wav
from the working folder; from the menu it starts in the folder of the standard tones.

  --help, -h   this help
  --version    version
Other options are passed to Qt (for example, -platform wayland).
Own tones: guitar-tuner-tones(1); more: man %1
</translation>
    </message>
    <message>
        <source>Использование: %1.exe [ПАРАМЕТРЫ Qt]
Настройщик гитары: шесть кнопок струн играют эталонные звуки 1st.wav … 6th.wav
из рабочей папки; из меню «Пуск» программа запускается в папке стандартных звуков.

  --help, -h   эта справка
  --version    версия
Прочие параметры передаются Qt (например, -style fusion).
Свои звуки записывает %1-tones.exe (справка: %1-tones.exe --help).
</source>
        <translation>Usage: %1.exe [Qt options]
Guitar tuner: six string buttons play the reference tones 1st.wav … 6th.wav
from the working folder; started from the Start menu, it plays the standard tones.

  --help, -h   this help
  --version    version
Other options are passed to Qt (for example, -style fusion).
Your own tones are written by %1-tones.exe (help: %1-tones.exe --help).
</translation>
    </message>
    <message>
        <source>не задана переменная DISPLAY (X11)</source>
        <translation>DISPLAY is not set (X11)</translation>
    </message>
    <message>
        <source>не задана переменная WAYLAND_DISPLAY (Wayland)</source>
        <translation>WAYLAND_DISPLAY is not set (Wayland)</translation>
    </message>
    <message>
        <source>нет сокета Wayland %1</source>
        <translation>no Wayland socket %1</translation>
    </message>
    <message>
        <source>%1 и %2</source>
        <translation>%1 and %2</translation>
    </message>
    <message>
        <source>%1: нет дисплея, на котором открыть окно: %2.</source>
        <translation>%1: no display to open the window on: %2.</translation>
    </message>
    <message>
        <source>%1: неизвестный параметр «%2»; справка: %1 --help</source>
        <translation>%1: unknown option “%2”; help: %1 --help</translation>
    </message>
</context>
<context>
    <name>CustomTuningDialog</name>
    <message>
        <source>Свой строй</source>
        <translation>Own tuning</translation>
    </message>
    <message>
        <source>%1-я струна:</source>
        <translation>String %1:</translation>
    </message>
    <message>
        <source>ОК</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>%1-я струна: не указана нота</source>
        <translation>String %1: no note given</translation>
    </message>
    <message>
        <source>Ноты струн: буква, знак и октава, например D2, F#3, Bb3. Буквы C D E F G A B; си можно писать и H (H3 — то же, что B3). Диез — # или ♯, бемоль — b или ♭.</source>
        <translation>Notes of the strings: letter, sign and octave, for example D2, F#3, Bb3. Letters C D E F G A B; B may also be written H (H3 is the same as B3). Sharp: # or ♯, flat: b or ♭.</translation>
    </message>
    <message>
        <source>%1-я струна: «%2» — не нота; пишите букву, знак и октаву: E2, F#3, Bb3, H3</source>
        <translation>String %1: “%2” is not a note; write a letter, a sign and an octave: E2, F#3, Bb3, H3</translation>
    </message>
    <message>
        <source>%1-я струна: «%2» — здесь B значит си, как H в «%3»; си-бемоль пишите с b: Bb</source>
        <translation>String %1: “%2”: here B means B natural, as H does in “%3”; write B flat with b: Bb</translation>
    </message>
</context>
<context>
    <name>DeviceErrors</name>
    <message>
        <source> и </source>
        <translation> and </translation>
    </message>
    <message>
        <source>Файл «%1» не найден: его нет в папке «%2». Положите в эту папку шесть звуковых файлов WAVE, по одному на струну: %3</source>
        <translation>File “%1” not found: it is not in the folder “%2”. Put six WAVE sound files in this folder, one for each string: %3</translation>
    </message>
    <message>
        <source>«%1» — это папка, а не звуковой файл</source>
        <translation>“%1” is a folder, not a sound file</translation>
    </message>
    <message>
        <source>Нет прав на чтение файла «%1»</source>
        <translation>No permission to read the file “%1”</translation>
    </message>
    <message>
        <source>Файл «%1» пуст</source>
        <translation>The file “%1” is empty</translation>
    </message>
    <message>
        <source>Файл «%1» не является звуковым файлом WAVE</source>
        <translation>The file “%1” is not a WAVE sound file</translation>
    </message>
    <message>
        <source>Файл «%1» повреждён или обрезан</source>
        <translation>The file “%1” is damaged or cut short</translation>
    </message>
    <message>
        <source>Способ кодирования звука в файле «%1» не поддерживается</source>
        <translation>The sound encoding of the file “%1” is not supported</translation>
    </message>
    <message>
        <source>«%1» — это именованный канал, а не звуковой файл</source>
        <translation>“%1” is a named pipe, not a sound file</translation>
    </message>
    <message>
        <source>«%1» — это сокет, а не звуковой файл</source>
        <translation>“%1” is a socket, not a sound file</translation>
    </message>
    <message>
        <source>«%1» — это устройство, а не звуковой файл</source>
        <translation>“%1” is a device, not a sound file</translation>
    </message>
    <message>
        <source>Файл «%1» не удалось прочитать вовремя: диск или сетевая папка, где он лежит, не отвечает</source>
        <translation>The file “%1” could not be read in time: the disk or network folder holding it does not answer</translation>
    </message>
    <message>
        <source>Не удалось прочитать файл «%1»</source>
        <translation>Could not read the file “%1”</translation>
    </message>
    <message>
        <source>Не удалось прочитать файл «%1»: %2</source>
        <translation>Could not read the file “%1”: %2</translation>
    </message>
    <message>
        <source>Звуковое устройство не может воспроизвести файл «%1»: такое число каналов или частота дискретизации ему не подходят</source>
        <translation>The sound device cannot play the file “%1”: its number of channels or sample rate does not suit it</translation>
    </message>
    <message>
        <source>Не удалось воспроизвести «%1»: звуковой сервер не запущен или недоступен</source>
        <translation>Could not play “%1”: the sound server is not running or cannot be reached</translation>
    </message>
    <message>
        <source>Не удалось воспроизвести «%1»: звуковой сервер не отвечает</source>
        <translation>Could not play “%1”: the sound server does not answer</translation>
    </message>
    <message>
        <source>Не удалось воспроизвести «%1»: у звукового сервера нет устройства вывода</source>
        <translation>Could not play “%1”: the sound server has no output device</translation>
    </message>
    <message>
        <source>Не удалось воспроизвести «%1»: звуковой сервер отказал в воспроизведении</source>
        <translation>Could not play “%1”: the sound server refused to play it</translation>
    </message>
    <message>
        <source>В файле «%1» нет звука</source>
        <translation>The file “%1” holds no sound</translation>
    </message>
    <message>
        <source>Проверка файла «%1» длилась слишком долго: возможно, он повреждён</source>
        <translation>Checking the file “%1” took too long: it may be damaged</translation>
    </message>
    <message>
        <source>Не удалось воспроизвести «%1»: открыто слишком много файлов</source>
        <translation>Could not play “%1”: too many files are open</translation>
    </message>
    <message>
        <source>Не удалось воспроизвести «%1»: не хватает памяти</source>
        <translation>Could not play “%1”: not enough memory</translation>
    </message>
    <message>
        <source>Файл «%1» не открыт: не удалось запустить программу, которая проверяет файлы</source>
        <translation>The file “%1” was not opened: the program that checks files could not be started</translation>
    </message>
    <message>
        <source>Звук «%1» прервался: звуковой сервер прекратил воспроизведение</source>
        <translation>The tone “%1” was cut off: the sound server stopped playing it</translation>
    </message>
    <message>
        <source>Звук «%1» прервался: звуковой сервер перестал отвечать</source>
        <translation>The tone “%1” was cut off: the sound server stopped answering</translation>
    </message>
    <message>
        <source>Не удалось воспроизвести «%1»: служба звука Windows не запущена или недоступна</source>
        <translation>Could not play “%1”: the Windows Audio service is not running or not available</translation>
    </message>
    <message>
        <source>Не удалось воспроизвести «%1»: служба звука Windows не отвечает</source>
        <translation>Could not play “%1”: the Windows Audio service does not answer</translation>
    </message>
    <message>
        <source>Не удалось воспроизвести «%1»: в Windows нет устройства вывода звука</source>
        <translation>Could not play “%1”: Windows has no sound output device</translation>
    </message>
    <message>
        <source>Не удалось воспроизвести «%1»: служба звука Windows отказала в воспроизведении</source>
        <translation>Could not play “%1”: the Windows Audio service refused to play it</translation>
    </message>
    <message>
        <source>Звук «%1» прервался: служба звука Windows прекратила воспроизведение</source>
        <translation>The tone “%1” was cut off: the Windows Audio service stopped playing it</translation>
    </message>
    <message>
        <source>Звук «%1» прервался: служба звука Windows перестала отвечать</source>
        <translation>The tone “%1” was cut off: the Windows Audio service stopped answering</translation>
    </message>
    <message>
        <source>Файл «%1» не найден: рабочей папки «%2» больше нет (её удалили или переместили). Запустите программу заново в папке с шестью звуковыми файлами WAVE: %3</source>
        <translation>File “%1” not found: the working folder “%2” is gone (deleted or moved). Start the program again in a folder with six WAVE sound files: %3</translation>
    </message>
    <message>
        <source>Файл «%1» не открыт: нет программы guitar-tuner-probe, которая проверяет файлы; установите программу заново</source>
        <translation>File “%1” not opened: the program guitar-tuner-probe, which checks files, is missing; install the program again</translation>
    </message>
</context>
<context>
    <name>Listening</name>
    <message>
        <source>,</source>
        <translation>.</translation>
    </message>
    <message>
        <source>%1 цента</source>
        <translation>%1 cents</translation>
    </message>
    <message>
        <source>%1 цент</source>
        <translation>%1 cent</translation>
    </message>
    <message>
        <source>%1 центов</source>
        <translation>%1 cents</translation>
    </message>
    <message>
        <source>%1 Гц</source>
        <translation>%1 Hz</translation>
    </message>
    <message>
        <source>%1-я струна — %2</source>
        <translation>String %1 — %2</translation>
    </message>
    <message>
        <source>%1, в строю</source>
        <translation>%1, in tune</translation>
    </message>
    <message>
        <source>%1, точно</source>
        <translation>%1, exact</translation>
    </message>
    <message>
        <source>%1, на %2 ниже</source>
        <translation>%1, %2 flat</translation>
    </message>
    <message>
        <source>%1, на %2 выше</source>
        <translation>%1, %2 sharp</translation>
    </message>
    <message>
        <source>Не слышно</source>
        <translation>Nothing heard</translation>
    </message>
    <message>
        <source>Звучит эталон</source>
        <translation>Reference sounding</translation>
    </message>
    <message>
        <source>Вход приостановлен</source>
        <translation>Input suspended</translation>
    </message>
    <message>
        <source>Вход не отвечает</source>
        <translation>Input not answering</translation>
    </message>
    <message>
        <source>Поиск входов…</source>
        <translation>Looking for inputs…</translation>
    </message>
    <message>
        <source>✓ В строю</source>
        <translation>✓ In tune</translation>
    </message>
    <message>
        <source>Слушать нельзя: звуковой сервер не запущен</source>
        <translation>Cannot listen: the sound server is not running</translation>
    </message>
    <message>
        <source>Слушать нельзя: звуковой сервер не отвечает</source>
        <translation>Cannot listen: the sound server does not answer</translation>
    </message>
    <message>
        <source>Слушать нельзя: звуковой сервер не разрешил запись</source>
        <translation>Cannot listen: the sound server refused to record</translation>
    </message>
    <message>
        <source>Слушать нельзя: нет ни одного микрофона или линейного входа</source>
        <translation>Cannot listen: there is no microphone or line input</translation>
    </message>
    <message>
        <source>Слушать нельзя: вход «%1» пропал</source>
        <translation>Cannot listen: the input “%1” has gone</translation>
    </message>
    <message>
        <source>Слушание выключено: звуковой сервер завершил работу</source>
        <translation>Listening turned off: the sound server has ended</translation>
    </message>
    <message>
        <source>Вход «%1» не найден; слушаю вход по умолчанию «%2»</source>
        <translation>The input “%1” was not found; listening to the default input “%2”</translation>
    </message>
    <message>
        <source>Слушать</source>
        <translation>Listen</translation>
    </message>
    <message>
        <source>Вход для слушания</source>
        <translation>Listening input</translation>
    </message>
    <message>
        <source>Отклонение от струны</source>
        <translation>Deviation from the string</translation>
    </message>
    <message>
        <source>Слушать нельзя: открыто слишком много файлов</source>
        <translation>Cannot listen: too many files are open</translation>
    </message>
    <message>
        <source>Слушать нельзя: не хватает памяти</source>
        <translation>Cannot listen: not enough memory</translation>
    </message>
</context>
<context>
    <name>ProgramInfo</name>
    <message>
        <source>Настройщик гитары</source>
        <translation>Guitar Tuner</translation>
    </message>
</context>
<context>
    <name>PulseSoundDevice</name>
    <message>
        <source>Тон</source>
        <translation>Tone</translation>
    </message>
</context>
<context>
    <name>SystemCauses</name>
    <message>
        <source>файл или папка на его пути не существует</source>
        <translation>the file or a folder on its path does not exist</translation>
    </message>
    <message>
        <source>нет такого файла или папки</source>
        <translation>no such file or folder</translation>
    </message>
    <message>
        <source>часть пути — не папка</source>
        <translation>a part of the path is not a folder</translation>
    </message>
    <message>
        <source>нет прав на чтение</source>
        <translation>no permission to read it</translation>
    </message>
    <message>
        <source>нет прав доступа</source>
        <translation>permission denied</translation>
    </message>
    <message>
        <source>это папка</source>
        <translation>it is a folder</translation>
    </message>
    <message>
        <source>символические ссылки на его пути ведут по кругу или их слишком много</source>
        <translation>the symbolic links on its path go round in a circle or are too many</translation>
    </message>
    <message>
        <source>имя файла или пути к нему слишком длинное</source>
        <translation>the name of the file or of its path is too long</translation>
    </message>
    <message>
        <source>ошибка ввода-вывода: диск или носитель неисправен</source>
        <translation>input/output error: the disk or medium is faulty</translation>
    </message>
    <message>
        <source>это сокет или устройство, которого нет</source>
        <translation>it is a socket or a device that is not there</translation>
    </message>
    <message>
        <source>нет такого устройства</source>
        <translation>no such device</translation>
    </message>
    <message>
        <source>открыто слишком много файлов</source>
        <translation>too many files are open</translation>
    </message>
    <message>
        <source>не хватает памяти</source>
        <translation>not enough memory</translation>
    </message>
    <message>
        <source>файл слишком большой</source>
        <translation>the file is too large</translation>
    </message>
    <message>
        <source>файл больше, чем разрешено</source>
        <translation>the file is larger than allowed</translation>
    </message>
    <message>
        <source>файл занят</source>
        <translation>the file is busy</translation>
    </message>
    <message>
        <source>чтение было прервано</source>
        <translation>reading was interrupted</translation>
    </message>
    <message>
        <source>запись была прервана</source>
        <translation>writing was interrupted</translation>
    </message>
    <message>
        <source>сетевая папка с файлом больше недоступна</source>
        <translation>the network folder holding the file is no longer available</translation>
    </message>
    <message>
        <source>сетевой или подключаемый диск с файлом не отвечает</source>
        <translation>the network or removable disk holding the file does not answer</translation>
    </message>
    <message>
        <source>такой файл нельзя прочитать</source>
        <translation>a file of this kind cannot be read</translation>
    </message>
    <message>
        <source>файловая система не принимает такой файл</source>
        <translation>the file system does not accept such a file</translation>
    </message>
    <message>
        <source>диск недоступен</source>
        <translation>the disk is not available</translation>
    </message>
    <message>
        <source>диск только для чтения</source>
        <translation>the disk is read-only</translation>
    </message>
    <message>
        <source>нет места на диске</source>
        <translation>no space left on the disk</translation>
    </message>
    <message>
        <source>в устройстве нет носителя</source>
        <translation>there is no medium in the drive</translation>
    </message>
    <message>
        <source>зашифрованная папка не открыта</source>
        <translation>the encrypted folder is not unlocked</translation>
    </message>
    <message>
        <source>системная ошибка %1</source>
        <translation>system error %1</translation>
    </message>
</context>
<context>
    <name>TApplication</name>
    <message>
        <source>Неизвестная ошибка</source>
        <translation>Unknown error</translation>
    </message>
    <message>
        <source>ОК</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>TForm1</name>
    <message>
        <source>1-я струна</source>
        <translation>String 1</translation>
    </message>
    <message>
        <source>2-я струна</source>
        <translation>String 2</translation>
    </message>
    <message>
        <source>3-я струна</source>
        <translation>String 3</translation>
    </message>
    <message>
        <source>4-я струна</source>
        <translation>String 4</translation>
    </message>
    <message>
        <source>5-я струна</source>
        <translation>String 5</translation>
    </message>
    <message>
        <source>6-я струна</source>
        <translation>String 6</translation>
    </message>
    <message>
        <source>Гриф</source>
        <translation>Neck</translation>
    </message>
    <message>
        <source>Звук / Пауза</source>
        <translation>Sound / Pause</translation>
    </message>
    <message>
        <source>Шесть струн</source>
        <translation>Six strings</translation>
    </message>
    <message>
        <source>Настройка</source>
        <translation>Tuning</translation>
    </message>
    <message>
        <source> СТРУНЫ </source>
        <translation> STRINGS </translation>
    </message>
    <message>
        <source>Все</source>
        <translation>All</translation>
    </message>
    <message>
        <source>Перебор 6-1</source>
        <translation>Strings 6 to 1</translation>
    </message>
    <message>
        <source> Зациклить</source>
        <translation> Loop</translation>
    </message>
    <message>
        <source>Играть постоянно</source>
        <translation>Play over and over</translation>
    </message>
    <message>
        <source>Стоп</source>
        <translation>Stop</translation>
    </message>
</context>
<context>
    <name>ToneChoice</name>
    <message>
        <source>Не удалось создать папку «%1» для звуков строя</source>
        <translation>Could not create the folder “%1” for the tuning’s tones</translation>
    </message>
    <message>
        <source>Звуки строя в папке «%1» записаны не полностью</source>
        <translation>The tuning’s tones in the folder “%1” were not written in full</translation>
    </message>
    <message>
        <source>Звуки строя в папке «%1» не проверены</source>
        <translation>The tuning’s tones in the folder “%1” were not checked</translation>
    </message>
    <message>
        <source>На месте папки «%1» для звуков строя стоит символическая ссылка; по ссылке звуки не пишутся</source>
        <translation>A symbolic link stands where the folder “%1” for the tuning’s tones belongs; no tones are written through it</translation>
    </message>
    <message>
        <source>Не удалось создать папку «%1» для звуков строя: %2</source>
        <translation>Could not create the folder “%1” for the tuning’s tones: %2</translation>
    </message>
</context>
<context>
    <name>ToneErrors</name>
    <message>
        <source>%1: символическая ссылка на «%2», которого нет; не заменяю её (чтобы заменить ссылку файлом, добавьте --force)</source>
        <translation>%1: a symbolic link to “%2”, which does not exist; not replacing it (to replace the link with a file, add --force)</translation>
    </message>
    <message>
        <source>%1: символическая ссылка на «%2», по которой не пройти: %3; не заменяю её (чтобы заменить ссылку файлом, добавьте --force)</source>
        <translation>%1: a symbolic link to “%2” that cannot be followed: %3; not replacing it (to replace the link with a file, add --force)</translation>
    </message>
    <message>
        <source>%1: символическая ссылка на «%2»; не заменяю её (чтобы заменить ссылку файлом, добавьте --force)</source>
        <translation>%1: a symbolic link to “%2”; not replacing it (to replace the link with a file, add --force)</translation>
    </message>
    <message>
        <source>%1: это не папка</source>
        <translation>%1: not a folder</translation>
    </message>
    <message>
        <source>%1: папка недоступна: %2</source>
        <translation>%1: the folder is not available: %2</translation>
    </message>
    <message>
        <source>%1: папку держит заблокированной другая программа</source>
        <translation>%1: another program keeps the folder locked</translation>
    </message>
    <message>
        <source>%1: не удалось создать временный файл в папке</source>
        <translation>%1: could not create a temporary file in the folder</translation>
    </message>
    <message>
        <source>%1: не удалось создать временный файл в папке: %2</source>
        <translation>%1: could not create a temporary file in the folder: %2</translation>
    </message>
    <message>
        <source>%1: файл записан не этой программой, не перезаписываю (чтобы заменить, добавьте --force)</source>
        <translation>%1: the file was not written by this program; not overwriting it (to replace it, add --force)</translation>
    </message>
    <message>
        <source>%1: файл не удалось прочитать (%2), и не видно, записан ли он этой программой; не перезаписываю (чтобы заменить, добавьте --force)</source>
        <translation>%1: the file could not be read (%2), so it is not known whether this program wrote it; not overwriting it (to replace it, add --force)</translation>
    </message>
    <message>
        <source>%1: на этом месте папка, файл не записан</source>
        <translation>%1: a folder stands in its place; the file was not written</translation>
    </message>
    <message>
        <source>%1: на этом месте именованный канал (FIFO), а не файл; ничего не записано</source>
        <translation>%1: a named pipe (FIFO) stands in its place, not a file; nothing was written</translation>
    </message>
    <message>
        <source>%1: на этом месте сокет, а не файл; ничего не записано</source>
        <translation>%1: a socket stands in its place, not a file; nothing was written</translation>
    </message>
    <message>
        <source>%1: на этом месте файл устройства; ничего не записано</source>
        <translation>%1: a device file stands in its place; nothing was written</translation>
    </message>
    <message>
        <source>%1: на этом месте не обычный файл; ничего не записано</source>
        <translation>%1: something other than a regular file stands in its place; nothing was written</translation>
    </message>
    <message>
        <source>%1: ошибка записи: %2</source>
        <translation>%1: write error: %2</translation>
    </message>
    <message>
        <source>%1: пока писались звуки, на этом месте что-то изменилось; файлы не заменены</source>
        <translation>%1: something changed in its place while the tones were being written; no file was replaced</translation>
    </message>
    <message>
        <source>%1: пока писались звуки, на этом месте появился другой файл; он не заменён</source>
        <translation>%1: another file appeared in its place while the tones were being written; it was not replaced</translation>
    </message>
    <message>
        <source>%1: пока писались звуки, этот файл изменили или заменили; он не заменён</source>
        <translation>%1: the file was changed or replaced while the tones were being written; it was not replaced</translation>
    </message>
    <message>
        <source>%1: не удалось переименовать временный файл: %2</source>
        <translation>%1: could not rename the temporary file: %2</translation>
    </message>
    <message>
        <source>%1: файл заменили, пока писались звуки, и вернуть его не удалось (%2); он сохранён как %3</source>
        <translation>%1: the file was replaced while the tones were being written and could not be put back (%2); it was kept as %3</translation>
    </message>
</context>
<context>
    <name>ToneOptions</name>
    <message>
        <source>пустое имя папки в параметре --output</source>
        <translation>empty folder name in the option --output</translation>
    </message>
    <message>
        <source>--a4 «%1»: нужна частота ля первой октавы от 400 до 480 Гц</source>
        <translation>--a4 “%1”: the frequency of A4 must be from 400 to 480 Hz</translation>
    </message>
    <message>
        <source>--tuning «%1»: неизвестный строй; известны: %2</source>
        <translation>--tuning “%1”: unknown tuning; known: %2</translation>
    </message>
    <message>
        <source>--notes: нужно ровно шесть нот, от 6-й струны к 1-й, например &quot;D2 A2 D3 G3 B3 E4&quot;; указано %1</source>
        <translation>--notes: exactly six notes are needed, from string 6 to string 1, for example &quot;D2 A2 D3 G3 B3 E4&quot;; %1 given</translation>
    </message>
    <message>
        <source>--notes: «%1» — не нота; пишите букву, знак и октаву: E2, F#3, Bb3</source>
        <translation>--notes: “%1” is not a note; write the letter, the sign and the octave: E2, F#3, Bb3</translation>
    </message>
    <message>
        <source>--length «%1»: нужна длительность от 0.5 до 30 с</source>
        <translation>--length “%1”: the length must be from 0.5 to 30 s</translation>
    </message>
    <message>
        <source>--rate «%1»: нужна целая частота дискретизации от 22050 до 192000 Гц</source>
        <translation>--rate “%1”: the sample rate must be a whole number from 22050 to 192000 Hz</translation>
    </message>
    <message>
        <source>--bits «%1»: разрядность может быть 16, 24 или 32</source>
        <translation>--bits “%1”: the bit depth can be 16, 24 or 32</translation>
    </message>
    <message>
        <source>параметр --force не принимает значения</source>
        <translation>the option --force takes no value</translation>
    </message>
    <message>
        <source>неизвестный параметр «%1»</source>
        <translation>unknown option “%1”</translation>
    </message>
    <message>
        <source>не указано значение параметра %1</source>
        <translation>no value given for the option %1</translation>
    </message>
    <message>
        <source>укажите либо --tuning, либо --notes, но не оба</source>
        <translation>give either --tuning or --notes, not both</translation>
    </message>
    <message>
        <source>нота %1 вне диапазона гитары (от 20 до 2000 Гц)</source>
        <translation>the note %1 is outside the guitar&apos;s range (20 to 2000 Hz)</translation>
    </message>
    <message>
        <source>Справка: %1 --help</source>
        <translation>Help: %1 --help</translation>
    </message>
</context>
<context>
    <name>ToneSettings</name>
    <message>
        <source>Сохранённый выбор звуков не подходит: %1. Играют стандартные звуки.</source>
        <translation>The saved choice of tones does not fit: %1. The standard tones play.</translation>
    </message>
    <message>
        <source>файл настроек «%1» не читается</source>
        <translation>the settings file “%1” cannot be read</translation>
    </message>
    <message>
        <source>файл настроек «%1» повреждён (он сохранён как «%2»)</source>
        <translation>the settings file “%1” is damaged (it is kept as “%2”)</translation>
    </message>
    <message>
        <source>файл настроек «%1» повреждён</source>
        <translation>the settings file “%1” is damaged</translation>
    </message>
    <message>
        <source>не указана папка со звуками</source>
        <translation>no folder of tones is given</translation>
    </message>
    <message>
        <source>в папке «%1» нет %2</source>
        <translation>the folder “%1” lacks %2</translation>
    </message>
    <message>
        <source>строй «%1» — не шесть нот</source>
        <translation>the tuning “%1” is not six notes</translation>
    </message>
    <message>
        <source>частота ля «%1» — не число</source>
        <translation>the A frequency “%1” is not a number</translation>
    </message>
    <message>
        <source>неизвестный источник звуков «%1»</source>
        <translation>unknown source of tones “%1”</translation>
    </message>
    <message>
        <source>именованный канал</source>
        <translation>a named pipe</translation>
    </message>
    <message>
        <source>сокет</source>
        <translation>a socket</translation>
    </message>
    <message>
        <source>папка</source>
        <translation>a folder</translation>
    </message>
    <message>
        <source>устройство</source>
        <translation>a device</translation>
    </message>
    <message>
        <source>Файл настроек «%1» не прочитан: это %2, а не обычный файл. Выбор звуков сохраняться не будет</source>
        <translation>The settings file “%1” was not read: it is %2, not an ordinary file. Choices of tones will not be kept</translation>
    </message>
</context>
<context>
    <name>TuningMenu</name>
    <message>
        <source>Стандартный</source>
        <translation>Standard</translation>
    </message>
    <message>
        <source>На полтона ниже</source>
        <translation>Half step down</translation>
    </message>
    <message>
        <source>На тон ниже</source>
        <translation>Full step down</translation>
    </message>
    <message>
        <source>%1 Гц</source>
        <translation>%1 Hz</translation>
    </message>
    <message>
        <source>Папка со звуками 1st.wav … 6th.wav</source>
        <translation>Folder with the tones 1st.wav … 6th.wav</translation>
    </message>
    <message>
        <source>Ля первой октавы</source>
        <translation>A4 pitch</translation>
    </message>
    <message>
        <source>Строй</source>
        <translation>Tuning</translation>
    </message>
    <message>
        <source>Свой строй…</source>
        <translation>Own tuning…</translation>
    </message>
    <message>
        <source>Другая…</source>
        <translation>Other…</translation>
    </message>
    <message>
        <source>Звуки из папки…</source>
        <translation>Tones from a folder…</translation>
    </message>
    <message>
        <source>Звуки из рабочей папки</source>
        <translation>Tones from the working folder</translation>
    </message>
    <message>
        <source>Стандартный строй, 440 Гц</source>
        <translation>Standard tuning, 440 Hz</translation>
    </message>
    <message>
        <source>Другая… (%1)</source>
        <translation>Other… (%1)</translation>
    </message>
    <message>
        <source>В папке «%1» нет %2: нужны все шесть файлов, 1st.wav … 6th.wav</source>
        <translation>The folder “%1” lacks %2: all six files are needed, 1st.wav … 6th.wav</translation>
    </message>
    <message>
        <source>В рабочей папке «%1» больше нет %2</source>
        <translation>The working folder “%1” no longer holds %2</translation>
    </message>
    <message>
        <source>Звуки строя не записаны: %1. Играют прежние звуки.</source>
        <translation>The tuning’s tones were not written: %1. The tones before play on.</translation>
    </message>
    <message>
        <source>Рабочая папка «%1» не отвечает (сетевой или подключаемый диск?): файлы в ней не проверены</source>
        <translation>The working folder “%1” does not answer (a network or mounted disk?): its files were not checked</translation>
    </message>
</context>
</TS>
