// A host's VStream over bytes that writes down every call made of it, with
// its arguments and its answer, in order, and can be told to refuse one of
// them: the way to see which operations an export asks of a stream, and
// what it answers when the stream says no. It is not a VMemStream, so the
// library reads it as it reads any stream of a host's: through Read, never
// in place.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "stream/mem_stream.h"

namespace kit {

class CallStream : public VStream {
public:
    struct Call {
        std::string op;  // "Seek", "Read", "Tell", ...
        int64_t a = 0, b = 0;  // Seek: offset, origin; Read: item size, item count
        int64_t answer = 0;
        bool refused = false;
    };

    explicit CallStream(const std::vector<uint8_t>& bytes)
        : bytes_(bytes), inner(bytes_.empty() ? nullptr : bytes_.data(), static_cast<u32>(bytes_.size())) {}

    // Refuse the nth call of all (1-based; 0: none), or with refuseOp set the
    // nth call of that operation. A refused Seek stays where it was and
    // answers false, a refused Read delivers nothing, Tell and GetSize
    // answer -1, IsEOF true.
    int refuseCall = 0;
    std::string refuseOp;
    // Refuse every seek from the current position, as a stream that can only
    // be placed absolutely does.
    bool refuseRelativeSeeks = false;

    bool Seek(i32 offset, i32 origin) override {
        if (take("Seek", offset, origin) || (refuseRelativeSeeks && origin == 1)) {
            calls_.back().refused = true;
            return note(false);
        }
        return note(inner.Seek(offset, origin));
    }
    bool IsEOF() override { return take("IsEOF") ? note(true) : note(inner.IsEOF()); }
    bool IsNull() override { return take("IsNull") ? note(true) : note(inner.IsNull()); }
    bool IsError() override { return take("IsError") ? note(true) : note(inner.IsError()); }
    i32 Tell() override { return take("Tell") ? note(-1) : note(inner.Tell()); }
    i32 GetSize() override { return take("GetSize") ? note(-1) : note(inner.GetSize()); }
    u32 GetTime() override { return take("GetTime") ? note(0u) : note(inner.GetTime()); }
    char GetC() override { return take("GetC") ? note(char(0)) : note(inner.GetC()); }
    u16 Read16() override { return take("Read16") ? note(u16(0)) : note(inner.Read16()); }
    u32 Read32() override { return take("Read32") ? note(0u) : note(inner.Read32()); }
    u64 Read64() override { return take("Read64") ? note(u64(0)) : note(inner.Read64()); }
    u32 Read(void* destination, u32 size, u32 count) override {
        if (take("Read", size, count)) return note(0u);
        return note(inner.Read(destination, size, count));
    }
    char* GetS(char* destination, i32 n) override {
        if (take("GetS", n)) return nullptr;
        char* r = inner.GetS(destination, n);
        note(r != nullptr);
        return r;
    }
    // A source being read is never written.
    i32 PutC(i32 c) override { return take("PutC", c), note(-1); }
    i32 Write16(u16 v) override { return take("Write16", v), note(0); }
    i32 Write32(u32 v) override { return take("Write32", v), note(0); }
    i32 Write64(u64 v) override { return take("Write64", static_cast<int64_t>(v)), note(0); }
    u32 Write(const void*, u32 size, u32 count) override { return take("Write", size, count), note(0u); }
    i32 PutS(const char*) override { return take("PutS"), note(-1); }
    i32 Printf(const char*, ...) override { return take("Printf"), note(0); }

    const std::vector<Call>& calls() const { return calls_; }

    // The calls as "Seek(0,0)=1 Read(6,1)=1 ...", arguments as the
    // operation takes them; a refused call is marked "!".
    std::string text() const {
        std::string out;
        for (const Call& c : calls_) {
            if (!out.empty()) out += ' ';
            out += c.op + "(";
            if (c.op == "Seek" || c.op == "Read" || c.op == "Write")
                out += std::to_string(c.a) + "," + std::to_string(c.b);
            out += ")=" + std::to_string(c.answer);
            if (c.refused) out += "!";
        }
        return out;
    }

    // How many calls of `op` were made.
    int count(const std::string& op) const {
        int n = 0;
        for (const Call& c : calls_) n += c.op == op;
        return n;
    }

    // The operations called, each once, in the order of their first call.
    std::string ops() const {
        std::string out;
        for (size_t i = 0; i < calls_.size(); ++i) {
            bool seen = false;
            for (size_t j = 0; j < i; ++j) seen = seen || calls_[j].op == calls_[i].op;
            if (!seen) out += (out.empty() ? "" : " ") + calls_[i].op;
        }
        return out;
    }

private:
    // Writes the call down; true when it is the one to refuse.
    bool take(const char* op, int64_t a = 0, int64_t b = 0) {
        Call c;
        c.op = op;
        c.a = a;
        c.b = b;
        const int nth = refuseOp.empty() ? static_cast<int>(calls_.size()) + 1 : (refuseOp == op ? count(op) + 1 : 0);
        c.refused = refuseCall != 0 && nth == refuseCall;
        calls_.push_back(c);
        return c.refused;
    }
    template <typename T>
    T note(T answer) {
        calls_.back().answer = static_cast<int64_t>(answer);
        return answer;
    }

    std::vector<uint8_t> bytes_;
    std::vector<Call> calls_;

public:
    VMemStream inner;  // the bytes and the position; never seen by the library
};

}  // namespace kit
