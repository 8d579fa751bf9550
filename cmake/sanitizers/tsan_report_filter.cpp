// ThreadSanitizer's reports, filtered before they are printed: a data race whose every access was made
// by a system library's own code (the first frame past the sanitizer's interceptor lies outside this
// executable) is the library's business, as when Qt's, GLib's or libdbus's threads hand memory over
// through futexes or locks of their own that the sanitizer cannot see. A race in which our code makes
// one of the accesses is always reported, also when the other is a library's (Qt copying a buffer of
// ours that our thread writes). The suppression files cannot say this: a suppression there matches
// when any frame of any stack of the report does.
//
// Built into every executable of a ThreadSanitizer build. The sanitizer calls the weak OnReport below
// in place of its own, with the report it is about to print.

#include <dlfcn.h>
#include <string.h>

extern "C" {
void* __tsan_get_current_report();
int __tsan_get_report_data(void* report, const char** description, int* count, int* stack_count,
                           int* mop_count, int* loc_count, int* mutex_count, int* thread_count,
                           int* unique_tid_count, void** sleep_trace, unsigned long trace_size);
int __tsan_get_report_mop(void* report, unsigned long idx, int* tid, void** addr, int* size, int* write,
                          int* atomic, void** trace, unsigned long trace_size);
}

namespace __tsan {
struct ReportDesc;
bool OnReport(const ReportDesc* report, bool suppressed);
} // namespace __tsan

namespace {

constexpr unsigned long kFrames = 16;

// The object (executable or shared library) that holds the code at pc.
const void* ObjectOf(const void* pc) {
    Dl_info info{};
    return dladdr(pc, &info) != 0 ? info.dli_fbase : nullptr;
}

enum class Maker { Ours, Library, Unknown };

// Who made an access: the first frame that is not the sanitizer's own (its interceptors of memcpy,
// malloc, free, new and delete run for their caller).
Maker MakerOf(void* const* trace) {
    const void* sanitizer = ObjectOf(reinterpret_cast<const void*>(&__tsan_get_current_report));
    const void* ours = ObjectOf(reinterpret_cast<const void*>(&ObjectOf));
    for (unsigned long frame = 0; frame < kFrames && trace[frame]; ++frame) {
        // A return address may be the first byte after its call's function.
        const char* pc = static_cast<const char*>(trace[frame]) - (frame > 0 ? 1 : 0);
        const void* object = ObjectOf(pc);
        if (object == sanitizer) continue;
        return object == ours ? Maker::Ours : Maker::Library;
    }
    return Maker::Unknown;
}

// Whether every access of the race with a stack was made by a system library, and one at least.
bool MadeByLibrariesAlone(void* report, int accesses) {
    bool library = false;
    for (int index = 0; index < accesses; ++index) {
        int tid = 0, size = 0, write = 0, atomic = 0;
        void* address = nullptr;
        void* trace[kFrames] = {};
        if (!__tsan_get_report_mop(report, static_cast<unsigned long>(index), &tid, &address, &size, &write,
                                   &atomic, trace, kFrames))
            return false;
        const Maker maker = MakerOf(trace);
        if (maker == Maker::Ours) return false;
        library = library || maker == Maker::Library;
    }
    return library;
}

} // namespace

bool __tsan::OnReport(const ReportDesc*, bool suppressed) {
    if (suppressed) return true;
    void* report = __tsan_get_current_report();
    const char* description = nullptr;
    int count = 0, stacks = 0, accesses = 0, locations = 0, mutexes = 0, threads = 0, unique = 0;
    void* sleep = nullptr;
    if (!report || !__tsan_get_report_data(report, &description, &count, &stacks, &accesses, &locations,
                                           &mutexes, &threads, &unique, &sleep, 1))
        return false;
    return description && strcmp(description, "data-race") == 0 && MadeByLibrariesAlone(report, accesses);
}
