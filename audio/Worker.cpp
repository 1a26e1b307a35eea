#include "audio/Worker.h"

#include <QMetaObject>

#include <condition_variable>
#include <exception>
#include <list>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

struct Worker::State {
    Job Work;
    std::thread Thread;
    std::atomic<bool> Stopping{false};
    // Under the list's lock.
    bool Done = false;
    bool Joined = false;
    bool Started = false;
    std::string Failure;
    std::function<void()> Waker;
    // Set by Aside: the results' way back, cleared when the worker is let go.
    QObject* Context = nullptr;
    std::function<void(const std::string& failure)> Deliver;
    // Set when the worker is let go: a result already posted is dropped.
    std::shared_ptr<std::atomic<bool>> Dropped = std::make_shared<std::atomic<bool>>(false);
};

namespace {

// Every worker's thread until it is joined. Made once and never destroyed: a thread may end
// while the program's static objects are destroyed, and must find its list still there.
struct TList {
    std::mutex Mutex;
    std::condition_variable Ended;
    std::list<std::shared_ptr<Worker::State>> Threads;
};

TList& List() {
    static TList* const list = new TList;
    return *list;
}

// Under the list's lock: joins the threads that have ended. A thread marks itself done just
// before it returns, so the join waits for no work.
void JoinEnded(TList& list) {
    for (auto it = list.Threads.begin(); it != list.Threads.end();) {
        Worker::State& state = **it;
        if (state.Done) {
            if (state.Thread.joinable()) {
                state.Thread.join();
            }
            state.Joined = true;
            it = list.Threads.erase(it);
        } else {
            ++it;
        }
    }
}

std::string FailureOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        return *failure.what() != '\0' ? failure.what() : "unknown failure";
    } catch (...) {
        return "unknown failure";
    }
}

void Run(Worker::State* state) {
    std::string failure;
    try {
        state->Work(state->Stopping);
    } catch (...) {
        failure = FailureOf(std::current_exception());
    }
    try {
        state->Work = nullptr;  // what the job holds is let go on its own thread
    } catch (...) {
    }
    TList& list = List();
    std::lock_guard lock(list.Mutex);
    state->Failure = std::move(failure);
    if (state->Context != nullptr && state->Deliver) {
        try {
            state->Deliver(state->Failure);
        } catch (...) {
            // No memory to post the result: it is lost, the thread still ends.
        }
    }
    state->Done = true;
    list.Ended.notify_all();
}

}  // namespace

Worker::Worker(Job job) : FState(std::make_shared<State>()) {
    FState->Work = std::move(job);
    TList& list = List();
    std::lock_guard lock(list.Mutex);
    JoinEnded(list);
    try {
        FState->Thread = std::thread(&Run, FState.get());
        FState->Started = true;
        list.Threads.push_back(FState);
    } catch (const std::system_error& error) {
        FState->Done = true;
        FState->Failure = error.what();
        FState->Work = nullptr;
    }
}

Worker::~Worker() {
    *FState->Dropped = true;
    Stop();
    TList& list = List();
    std::lock_guard lock(list.Mutex);
    FState->Context = nullptr;
    FState->Deliver = nullptr;
    JoinEnded(list);
}

void Worker::SetWaker(std::function<void()> waker) {
    std::lock_guard lock(List().Mutex);
    FState->Waker = std::move(waker);
}

void Worker::Stop() noexcept {
    FState->Stopping = true;
    std::function<void()> waker;
    {
        std::lock_guard lock(List().Mutex);
        waker = FState->Waker;
    }
    if (waker) {
        try {
            waker();
        } catch (...) {
        }
    }
}

bool Worker::Wait(std::chrono::milliseconds bound) {
    TList& list = List();
    std::unique_lock lock(list.Mutex);
    return list.Ended.wait_for(lock, bound, [this] { return FState->Done; });
}

bool Worker::Done() const noexcept {
    std::lock_guard lock(List().Mutex);
    return FState->Done;
}

std::string Worker::Failure() const {
    std::lock_guard lock(List().Mutex);
    return FState->Failure;
}

bool Worker::Started() const noexcept {
    return FState->Started;
}

std::unique_ptr<Worker> Worker::Aside(QObject* context, std::function<std::function<void()>()> job,
                                      std::function<void(const QString& failure)> failed) {
    // The result waits here until the thread, under the list's lock, posts it.
    auto result = std::make_shared<std::function<void()>>();
    auto worker = std::make_unique<Worker>(
        [result, job = std::move(job)](const std::atomic<bool>&) { *result = job(); });
    TList& list = List();
    std::unique_lock lock(list.Mutex);
    const auto deliver = [context, result, dropped = worker->FState->Dropped,
                          failed = std::move(failed)](const std::string& failure) {
        QMetaObject::invokeMethod(
            context,
            [result, dropped, failed, failure] {
                if (*dropped) {
                    return;
                }
                if (!failure.empty()) {
                    if (failed) {
                        failed(QString::fromStdString(failure));
                    }
                } else if (*result) {
                    (*result)();
                }
            },
            Qt::QueuedConnection);
    };
    if (worker->FState->Done) {
        lock.unlock();
        deliver(worker->FState->Failure);  // no thread: said as the job's failure
        return worker;
    }
    worker->FState->Context = context;
    worker->FState->Deliver = deliver;
    return worker;
}

bool Worker::EndAll(std::chrono::milliseconds bound) {
    TList& list = List();
    std::unique_lock lock(list.Mutex);
    std::vector<std::function<void()>> wakers;
    for (const std::shared_ptr<State>& state : list.Threads) {
        state->Stopping = true;
        state->Context = nullptr;
        state->Deliver = nullptr;
        if (state->Waker) {
            wakers.push_back(state->Waker);
        }
    }
    lock.unlock();
    for (const std::function<void()>& waker : wakers) {
        try {
            waker();
        } catch (...) {
        }
    }
    lock.lock();
    const bool ended = list.Ended.wait_for(lock, bound, [&] {
        for (const std::shared_ptr<State>& state : list.Threads) {
            if (!state->Done) {
                return false;
            }
        }
        return true;
    });
    JoinEnded(list);
    return ended;
}

int Worker::Running() {
    TList& list = List();
    std::lock_guard lock(list.Mutex);
    int running = 0;
    for (const std::shared_ptr<State>& state : list.Threads) {
        running += state->Done ? 0 : 1;
    }
    return running;
}
