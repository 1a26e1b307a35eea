/*
 * Turns a ToneWriteError into one line for the user. Text shortens the path, then picks the
 * sentence by Fault; a symbolic link goes on to Symlink, which chooses between three wordings. The
 * system's reason, where the sentence has room for one, comes from CauseOf. Nothing is kept
 * between calls, so the result depends only on the error passed in and the translation installed
 * at that moment.
 */
#include "ui/texts/ToneErrors.h"

#include "ui/texts/PathText.h"
#include "ui/texts/SystemCauses.h"

#include <QCoreApplication>

namespace ToneErrors {

namespace {

// The Writing context matters: for ENOSPC it gives "нет места на диске", where Reading would give
// "диск недоступен". A number missing from the SystemCauses table comes back in the system's own
// words.
QString CauseOf(int error) {
    return SystemCauses::Of(error, SystemCauses::Context::Writing);
}

// The tests run from the most specific case to the plainest. Dangling wins even when Errno is set
// as well, then a nonzero Errno adds the reason the link could not be followed, and what remains
// is a link with nothing more to say about it. All three wordings mention --force.
QString Symlink(const QString& path, const ToneWriteError& error) {
    // The target is shortened like the path: beyond 120 characters it becomes at most 50 from the
    // start, an ellipsis and at most 69 from the end, so two long paths still fit one message.
    const QString target = PathText::Shown(QString::fromStdString(error.LinkTarget));
    if (error.Dangling) {
        return QCoreApplication::translate(
                   "ToneErrors",
                   "%1: символическая ссылка на «%2», которого нет; не заменяю её (чтобы заменить "
                   "ссылку файлом, добавьте --force)")
            .arg(path, target);
    }
    // Zero means no cause was recorded. Passed to CauseOf, it would match no row and put the
    // system's text for "no error" into a refusal. With ELOOP, the third part says that the links
    // go round in a circle or are too many.
    if (error.Errno != 0) {
        return QCoreApplication::translate(
                   "ToneErrors",
                   "%1: символическая ссылка на «%2», по которой не пройти: %3; не заменяю её "
                   "(чтобы заменить ссылку файлом, добавьте --force)")
            .arg(path, target, CauseOf(error.Errno));
    }
    return QCoreApplication::translate(
               "ToneErrors",
               "%1: символическая ссылка на «%2»; не заменяю её (чтобы заменить ссылку файлом, "
               "добавьте --force)")
        .arg(path, target);
}

}  // namespace

// The sentences with several parts pass them in one arg() call, which fills all the places in a
// single pass. A file named "a%2.wav" therefore stays as it is; chained calls would put the next
// part inside the name. Keep it so when adding a case, and keep the order of the arguments in step
// with the numbers.
QString Text(const ToneWriteError& error) {
    const QString path = PathText::Shown(QString::fromStdString(error.Path));
    switch (error.Fault) {
        // No fault gives a null string without even the path, so a caller can test the result with
        // isEmpty().
        case ToneFault::None:
            return {};
        case ToneFault::NotAFolder:
            return QCoreApplication::translate("ToneErrors", "%1: это не папка").arg(path);
        case ToneFault::FolderUnavailable:
            return QCoreApplication::translate("ToneErrors", "%1: папка недоступна: %2")
                .arg(path, CauseOf(error.Errno));
        case ToneFault::FolderLocked:
            return QCoreApplication::translate("ToneErrors",
                                               "%1: папку держит заблокированной другая программа")
                .arg(path);
        // Errno may be zero here, and then the sentence ends without a cause instead of with a
        // colon and a meaningless one.
        case ToneFault::NoTemporary:
            if (error.Errno == 0) {
                return QCoreApplication::translate("ToneErrors",
                                                   "%1: не удалось создать временный файл в папке")
                    .arg(path);
            }
            return QCoreApplication::translate("ToneErrors",
                                               "%1: не удалось создать временный файл в папке: %2")
                .arg(path, CauseOf(error.Errno));
        case ToneFault::Foreign:
            return QCoreApplication::translate(
                       "ToneErrors",
                       "%1: файл записан не этой программой, не перезаписываю (чтобы заменить, "
                       "добавьте --force)")
                .arg(path);
        case ToneFault::Unreadable:
            return QCoreApplication::translate(
                       "ToneErrors",
                       "%1: файл не удалось прочитать (%2), и не видно, записан ли он этой "
                       "программой; не перезаписываю (чтобы заменить, добавьте --force)")
                .arg(path, CauseOf(error.Errno));
        // The whole error is handed over, since the wording depends on Dangling, Errno and
        // LinkTarget together.
        case ToneFault::Symlink:
            return Symlink(path, error);
        case ToneFault::Folder:
            return QCoreApplication::translate("ToneErrors",
                                               "%1: на этом месте папка, файл не записан")
                .arg(path);
        case ToneFault::Fifo:
            return QCoreApplication::translate(
                       "ToneErrors",
                       "%1: на этом месте именованный канал (FIFO), а не файл; ничего не записано")
                .arg(path);
        case ToneFault::Socket:
            return QCoreApplication::translate(
                       "ToneErrors", "%1: на этом месте сокет, а не файл; ничего не записано")
                .arg(path);
        case ToneFault::Device:
            return QCoreApplication::translate(
                       "ToneErrors", "%1: на этом месте файл устройства; ничего не записано")
                .arg(path);
        case ToneFault::Other:
            return QCoreApplication::translate(
                       "ToneErrors", "%1: на этом месте не обычный файл; ничего не записано")
                .arg(path);
        // Only the path and the cause, as in "/x: нет прав доступа". The cause is already
        // translated, so there is no sentence here to mark for translation.
        case ToneFault::CannotLook:
            return path + QStringLiteral(": ") + CauseOf(error.Errno);
        // A nonzero Errno takes precedence. Otherwise the text in Library is shown as it stands,
        // read as UTF-8 and not translated.
        case ToneFault::WriteFailed:
            return QCoreApplication::translate("ToneErrors", "%1: ошибка записи: %2")
                .arg(path, error.Errno != 0 ? CauseOf(error.Errno)
                                            : QString::fromStdString(error.Library));
        // This text speaks of the files together, while the next two speak of the single file at
        // the path.
        case ToneFault::ChangedWhileWriting:
            return QCoreApplication::translate("ToneErrors",
                                               "%1: пока писались звуки, на этом месте что-то "
                                               "изменилось; файлы не заменены")
                .arg(path);
        case ToneFault::Appeared:
            return QCoreApplication::translate(
                       "ToneErrors",
                       "%1: пока писались звуки, на этом месте появился другой файл; он не заменён")
                .arg(path);
        case ToneFault::Replaced:
            return QCoreApplication::translate(
                       "ToneErrors",
                       "%1: пока писались звуки, этот файл изменили или заменили; он не заменён")
                .arg(path);
        case ToneFault::RenameFailed:
            return QCoreApplication::translate("ToneErrors",
                                               "%1: не удалось переименовать временный файл: %2")
                .arg(path, CauseOf(error.Errno));
        // The first place is where the file used to be, the second why it could not be put back,
        // the third where it is now. The last is the user's only pointer to that file, so a
        // translation must keep %3.
        case ToneFault::KeptAside:
            return QCoreApplication::translate(
                       "ToneErrors",
                       "%1: файл заменили, пока писались звуки, и вернуть его не удалось (%2); он "
                       "сохранён как %3")
                .arg(path, CauseOf(error.Errno),
                     PathText::Shown(QString::fromStdString(error.KeptAt)));
    }
    // Reached only by a Fault value that no case above matches. The switch has no default, so a
    // compiler that checks enum switches can point out a new enumerator left without words, and
    // this line still gives such a value a path and a cause.
    return path + QStringLiteral(": ") + CauseOf(error.Errno);
}

}  // namespace ToneErrors
