/*
 * Runs the context work on its own system thread and hands its result back through a record that
 * both sides share. spawn packs the name, the work and a share of the record, sets the stack size,
 * and passes the package to the new thread only once pthread_create succeeds. The thread entry
 * takes the package back, names the thread, runs the work, and fills the slot with the context or
 * the failure marker. join waits for the thread, then checks that the thread has dropped its share
 * and filled the slot before it moves the result out.
 */
#include "main/context_thread.hpp"

#include <optional>
#include <utility>

namespace orvelle::entry {

struct ContextThread::Record {
  std::optional<ContextResult> slot;
};

namespace {


// What the new thread owns: its settings' name, its work and its share of the record.
struct StartPackage {
  std::string name;
  ContextWork work;
  std::shared_ptr<ContextThread::Record> record;
};

void* run_context_thread(void* raw) {
  // Taking the package back here means the name, the work and this thread's record share are all
  // freed when the function returns, which is before pthread_join in join can return.
  const std::unique_ptr<StartPackage> package{static_cast<StartPackage*>(raw)};
  platform::set_current_thread_name(package->name);
  std::optional<ContextResult>& slot = package->record->slot;
  try {
    slot.emplace(std::in_place_index<0>, package->work());
  } catch (platform::FatalFailure& failure) {
    // The failure report was written where the failure was raised.
    slot.emplace(std::in_place_index<1>, ContextCreationFailed{std::move(failure)});
  }
  return nullptr;
}

class ThreadAttributes {
 public:
  ThreadAttributes() : failed_(pthread_attr_init(&attributes_)) {}
  ~ThreadAttributes() {
    if (failed_ == 0) pthread_attr_destroy(&attributes_);
  }
  ThreadAttributes(const ThreadAttributes&) = delete;
  ThreadAttributes& operator=(const ThreadAttributes&) = delete;

  int failed() const noexcept { return failed_; }
  pthread_attr_t* get() noexcept { return &attributes_; }

 private:
  pthread_attr_t attributes_{};
  int failed_;
};

}  // namespace

std::expected<ContextThread, OsError> ContextThread::spawn(ThreadSettings settings, ContextWork work) {
  auto record = std::make_shared<Record>();
  auto package = std::make_unique<StartPackage>(StartPackage{std::move(settings.name), std::move(work), record});
  ThreadAttributes attributes;
  int failed = attributes.failed();
  // A reservation: the system commits the stack's pages as the thread touches them.
  if (failed == 0) failed = pthread_attr_setstacksize(attributes.get(), settings.stackSize);
  pthread_t handle{};
  if (failed == 0) failed = pthread_create(&handle, attributes.get(), &run_context_thread, package.get());
  if (failed != 0) return std::unexpected(OsError{failed});
  (void)package.release();
  return ContextThread{handle, std::move(record)};
}

ContextResult ContextThread::join() && {
  const int failed = pthread_join(handle_, nullptr);
  if (failed != 0) platform::raise_fatal("failed to join thread: " + text(OsError{failed}));
  std::shared_ptr<Record> record = std::move(record_);
  // Until it returned, the thread's package held a second share, so after the join this share must
  // be the only one left.
  if (record.use_count() != 1) {
    platform::raise_fatal("the thread still holds its result slot after the join");
  }
  if (!record->slot) platform::raise_fatal("the thread ended without filling its result slot");
  ContextResult result = std::move(*record->slot);
  record.reset();
  return result;
}

}  // namespace orvelle::entry
