#include "platform/ToneWriter.h"

#include "core/ProgramInfo.h"
#include "core/WaveEncoder.h"
#include "platform/FileIo.h"
#include "platform/ToneFolder.h"

#include <utility>

const std::array<const char*, 6> kToneFileNames = ProgramInfo::ToneFiles;

namespace {

// No fault when the occupant may be replaced, else why not.
ToneWriteError Refusal(const std::string& path, const Occupant& o, bool force) {
    using Kind = Occupant::Kind;
    const auto refused = [&](ToneFault fault) { return ToneWriteError::Of(fault, path, o.Error); };
    switch (o.Is) {
        case Kind::Absent:
        case Kind::OwnTone:
            return {};
        case Kind::Foreign:
            return force ? ToneWriteError{} : refused(ToneFault::Foreign);
        case Kind::Unreadable:
            return force ? ToneWriteError{} : refused(ToneFault::Unreadable);
        case Kind::Symlink: {
            if (force) {
                return {};  // the link is replaced, never what it points to
            }
            ToneWriteError error = refused(ToneFault::Symlink);
            error.LinkTarget = o.LinkTarget;
            error.Dangling = o.Dangling;
            return error;
        }
        case Kind::Directory:
            return refused(ToneFault::Folder);
        case Kind::Fifo:
            return refused(ToneFault::Fifo);
        case Kind::Socket:
            return refused(ToneFault::Socket);
        case Kind::Device:
            return refused(ToneFault::Device);
        case Kind::Other:
            return refused(ToneFault::Other);
        case Kind::Error:
            return refused(ToneFault::CannotLook);
    }
    return refused(ToneFault::Other);
}

// A failed write of the file at path: the system's cause, else the encoder's own words.
ToneWriteError WriteError(int error, std::string library) {
    ToneWriteError failed = ToneWriteError::Of(ToneFault::WriteFailed, "", error);
    failed.Library = std::move(library);
    return failed;
}

// Writes one WAV file onto fd, which stays open and the caller's; no fault or the cause.
ToneWriteError WriteWave(const WaveEncoder& encoder, int fd, const ToneFile& tone, int sampleRate,
                         int bits, const Occupant& replaced) {
    {
        const std::vector<double> samples = tone.Render();
        if (auto fault = encoder.Write(fd, samples, sampleRate, bits, tone.Title, kSoftwareMark)) {
            return WriteError(fault->Errno, std::move(fault->Library));
        }
    }
    // An unreadable file forced away would only make an unreadable tone of its mode.
    if (replaced.Is == Occupant::Kind::OwnTone || replaced.Is == Occupant::Kind::Foreign) {
        // A failure here leaves the defaults, which are not worth refusing the tones for.
        FileIo::CopyAccess(fd, replaced.Owner, replaced.Group, replaced.Mode);
    }
    if (const int error = FileIo::Flush(fd); error != 0) {
        return WriteError(error, "");
    }
    return {};
}

}  // namespace

ToneWriteError WriteTones(const WaveEncoder& encoder, const std::string& dir,
                          const std::vector<ToneFile>& files, int sampleRate, int bits,
                          bool force) {
    std::vector<std::string> names;
    for (const ToneFile& tone : files) {
        names.push_back(tone.Name);
    }
    auto opened = ToneFolder::Open(dir, names);
    if (const auto* error = std::get_if<ToneWriteError>(&opened)) {
        return *error;
    }
    return WriteTones(encoder, std::get<ToneFolder>(opened), files, sampleRate, bits, force);
}

ToneWriteError WriteTones(const WaveEncoder& encoder, const ToneFolder& folder,
                          const std::vector<ToneFile>& files, int sampleRate, int bits,
                          bool force) {
    std::vector<Occupant> found;
    for (const ToneFile& tone : files) {
        found.push_back(folder.Inspect(tone.Name));
        if (ToneWriteError refusal = Refusal(folder.PathOf(tone.Name), found.back(), force);
            refusal.Failed()) {
            return refusal;
        }
    }

    std::vector<Temporary> temps;
    const auto removeFrom = [&](std::size_t first) {
        for (std::size_t i = first; i < temps.size(); ++i) {
            folder.Remove(temps[i]);
        }
    };
    for (std::size_t i = 0; i < files.size(); ++i) {
        auto created = folder.CreateTemporary(files[i].Name);
        if (const auto* error = std::get_if<ToneWriteError>(&created)) {
            removeFrom(0);
            return *error;
        }
        Temporary& temp = temps.emplace_back(std::move(std::get<Temporary>(created)));
        ToneWriteError error =
            WriteWave(encoder, temp.File.Get(), files[i], sampleRate, bits, found[i]);
        if (const int closeError = temp.File.Close(); !error.Failed() && closeError != 0) {
            error = WriteError(closeError, "");
        }
        if (error.Failed()) {
            removeFrom(0);
            error.Path = folder.PathOf(files[i].Name);
            return error;
        }
    }

    // Something that turned up or changed while the tones were made keeps its place, and
    // then none of the six is replaced.
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!folder.Inspect(files[i].Name).SameAs(found[i])) {
            removeFrom(0);
            return ToneWriteError::Of(ToneFault::ChangedWhileWriting, folder.PathOf(files[i].Name));
        }
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (ToneWriteError error = folder.Commit(temps[i], files[i].Name, found[i]);
            error.Failed()) {
            // Files moved so far are complete; the rest stay as they were.
            removeFrom(i);
            folder.Sync();
            return error;
        }
    }
    folder.Sync();
    return {};
}
