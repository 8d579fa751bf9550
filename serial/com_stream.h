#pragma once
// TComStream: a stream whose reads and writes go to a port (blocking, on the calling thread). A port
// has no position, so seeking always answers 0 and setting the size does nothing.

#include "platform/runtime/component.h"

#include <cstdint>

class TCustomComPort;

class TComStream : public platform::TObject {
  public:
    enum TSeekOrigin : uint8_t { soBeginning, soCurrent, soEnd };

    // The port is not owned and must outlive the stream.
    explicit TComStream(TCustomComPort& port) : port_(port) {}
    std::string ClassName() const override { return "TComStream"; }

    virtual int32_t Read(void* buffer, int32_t count);
    virtual int32_t Write(const void* buffer, int32_t count);
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin);
    virtual void SetSize(int64_t size);

  private:
    TCustomComPort& port_;
};
