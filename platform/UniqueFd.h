#pragma once

// An open descriptor that closes itself. Ownership is never shared with a library: code that
// hands the descriptor to libsndfile tells it not to close it.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : FFd(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : FFd(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd();

    int Get() const { return FFd; }
    int Release();
    // Closes now; the errno of a failed close, or 0.
    int Close();

private:
    int FFd = -1;
};
