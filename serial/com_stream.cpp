#include "serial/com_stream.h"

#include "serial/com_port.h"

int32_t TComStream::Read(void* buffer, int32_t count) {
    return port_.Read(buffer, count);
}

int32_t TComStream::Write(const void* buffer, int32_t count) {
    return port_.Write(buffer, count);
}

int64_t TComStream::Seek(int64_t, TSeekOrigin) {
    return 0;
}

void TComStream::SetSize(int64_t) {}
