// Windows backend of the endpoint recorder: WASAPI in shared mode, polled, on its own thread.
// Built only on Windows (the Linux build leaves the wasapi folder out).
#include "host/audio/endpoint_recorder.h"
#include "host/audio/host_clock.h"
#include "host/audio/output_kind.h"

#include <audioclient.h>
#include <functiondiscoverykeys_devpkey.h>
#include <mmdeviceapi.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace mebrix::host::audio {

namespace {

// {1DA5D803-D492-4EDD-8C23-E0C0FFEE7F0E}, 0
const PROPERTYKEY kFormFactorKey
    = { { 0x1da5d803, 0xd492, 0x4edd, { 0x8c, 0x23, 0xe0, 0xc0, 0xff, 0xee, 0x7f, 0x0e } }, 0 };
// SubFormat value that marks an extensible mix format as floating point.
const GUID kFloatSubFormat
    = { 0x00000003, 0x0000, 0x0010, { 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 } };

// Appends the HRESULT as eight hex digits, so E_NOINTERFACE yields "text (0x80004002)". Longer
// results are cut to 159 characters.
std::string formatError(const char* text, HRESULT code)
{
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, "%s (0x%08lX)", text, static_cast<unsigned long>(code));
    return buffer;
}

// Converts in two passes, measuring first. The measured size includes the terminator: "ab" gives
// 3, so the string gets 2 characters and the second pass writes its zero onto the string's own
// terminator. Null, empty or unconvertible text gives an empty string.
std::string toUtf8(const wchar_t* text)
{
    if (text == nullptr || *text == 0)
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
    if (size > 1)
        WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    return out;
}

// Owns one COM reference and releases it at scope exit. Hand out() only an empty holder, as it
// overwrites p without releasing, and don't copy one: both copies would release the same
// reference.
template <typename T> struct Released {
    T* p = nullptr;
    ~Released()
    {
        if (p)
            p->Release();
    }
    T** out() { return &p; }
    T* operator->() const { return p; }
};

// The word for the device's form factor, or empty when the property can't be read or isn't an
// unsigned 32-bit value.
std::string kindOf(IMMDevice* device)
{
    Released<IPropertyStore> store;
    if (FAILED(device->OpenPropertyStore(STGM_READ, store.out())))
        return {};
    PROPVARIANT value;
    PropVariantInit(&value);
    std::string kind;
    if (SUCCEEDED(store->GetValue(kFormFactorKey, &value)) && value.vt == VT_UI4)
        kind = outputKindWord(value.ulVal);
    PropVariantClear(&value);
    return kind;
}

// One capture run on the default device. run() does the set-up in an order WASAPI depends on, then
// polls for packets. A required step that fails records an error and returns, leaving clean-up to
// the Released holders.
class WasapiEndpointRecorder final : public EndpointRecorder {
public:
    using EndpointRecorder::EndpointRecorder;
    // Stops here rather than in the base destructor, when the part that captureRoutine() works on
    // would already be gone.
    ~WasapiEndpointRecorder() override { stop(); }

protected:
    void captureRoutine() override
    {
        // COM is set up per thread. run() is a separate function so that its interface holders are
        // released before CoUninitialize(), which may balance only a successful initialisation
        // (S_FALSE included).
        const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        run();
        if (SUCCEEDED(com))
            CoUninitialize();
    }

private:
    void run()
    {
        const bool loopback = options().loopback;
        Released<IMMDeviceEnumerator> enumerator;
        HRESULT hr = CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
            __uuidof(IMMDeviceEnumerator), reinterpret_cast<void**>(enumerator.out()));
        if (FAILED(hr))
            return setError(formatError("Geraeteliste nicht erreichbar", hr));
        Released<IMMDevice> device;
        // Loopback records what an output plays, so it asks for a render device. The default is
        // looked up once per run; a later change of default isn't followed here.
        hr = enumerator->GetDefaultAudioEndpoint(loopback ? eRender : eCapture,
            options().communications ? eCommunications : eConsole, device.out());
        if (FAILED(hr))
            return setError(formatError(loopback ? "Keine Standardausgabe" : "Kein Standardmikrofon", hr));

        // Id and name are optional: if reading them fails they stay empty and the capture goes on.
        // The id string belongs to the caller and is freed here.
        std::string id;
        LPWSTR rawId = nullptr;
        if (SUCCEEDED(device->GetId(&rawId))) {
            id = toUtf8(rawId);
            CoTaskMemFree(rawId);
        }
        std::string friendly;
        Released<IPropertyStore> store;
        if (SUCCEEDED(device->OpenPropertyStore(STGM_READ, store.out()))) {
            PROPVARIANT name;
            PropVariantInit(&name);
            if (SUCCEEDED(store->GetValue(PKEY_Device_FriendlyName, &name)) && name.vt == VT_LPWSTR)
                friendly = toUtf8(name.pwszVal);
            PropVariantClear(&name);
        }
        // Reported before the device is opened, so it is known even when a later step fails.
        setDevice(id, friendly, kindOf(device.p));

        Released<IAudioClient> client;
        hr = device->Activate(
            __uuidof(IAudioClient), CLSCTX_ALL, nullptr, reinterpret_cast<void**>(client.out()));
        if (FAILED(hr))
            return setError(formatError("Geraet nicht zu oeffnen", hr));
        // An older client without this interface is accepted. The category must be set before
        // Initialize(), and a refusal is only remembered, not treated as an error.
        Released<IAudioClient2> client2;
        if (SUCCEEDED(
                client->QueryInterface(__uuidof(IAudioClient2), reinterpret_cast<void**>(client2.out())))) {
            AudioClientProperties properties {};
            properties.cbSize = sizeof properties;
            properties.bIsOffload = FALSE;
            properties.eCategory
                = options().communications ? AudioCategory_Communications : AudioCategory_Other;
            properties.Options = AUDCLNT_STREAMOPTIONS_NONE;
            m_categoryResult = client2->SetClientProperties(&properties);
            m_categoryRejected = FAILED(m_categoryResult);
        }

        WAVEFORMATEX* mix = nullptr;
        hr = client->GetMixFormat(&mix);
        if (FAILED(hr) || mix == nullptr)
            return setError(formatError("Mischformat unbekannt", hr));
        // The cbSize check comes before the cast: 22 extra bytes are what the extensible layout
        // adds, and SubFormat lies within them.
        const bool isFloat = mix->wFormatTag == WAVE_FORMAT_IEEE_FLOAT
            || (mix->wFormatTag == WAVE_FORMAT_EXTENSIBLE && mix->cbSize >= 22
                && reinterpret_cast<WAVEFORMATEXTENSIBLE*>(mix)->SubFormat == kFloatSubFormat);
        const int channels = mix->nChannels;
        const int rate = static_cast<int>(mix->nSamplesPerSec);
        const int bits = mix->wBitsPerSample;
        // Accepts what SampleFormat can express: 32-bit float and 16- or 32-bit integers. A 24-bit
        // format, for example, ends the run.
        const bool understood
            = channels >= 1 && rate >= 1 && (isFloat ? bits == 32 : (bits == 16 || bits == 32));
        if (!understood) {
            CoTaskMemFree(mix);
            return setError("Mischformat nicht verstanden");
        }
        const SampleFormat format
            = isFloat ? SampleFormat::float32 : (bits == 16 ? SampleFormat::int16 : SampleFormat::int32);
        // The buffer length is in 100 ns units, so 10'000'000 asks for 1 s, ample for a 10 ms
        // poll. The period must be 0 in shared mode.
        hr = client->Initialize(AUDCLNT_SHAREMODE_SHARED, loopback ? AUDCLNT_STREAMFLAGS_LOOPBACK : 0,
            10'000'000, 0, mix, nullptr);
        CoTaskMemFree(mix);
        if (FAILED(hr))
            return setError(formatError("Aufnahme nicht einzurichten", hr));
        Released<IAudioCaptureClient> capture;
        hr = client->GetService(__uuidof(IAudioCaptureClient), reinterpret_cast<void**>(capture.out()));
        if (FAILED(hr))
            return setError(formatError("Aufnahmedienst fehlt", hr));
        hr = client->Start();
        if (FAILED(hr))
            return setError(formatError("Aufnahme startet nicht", hr));
        // From here on a failing call ends the capture without an error text.
        markStarted();

        PacketConverter converter(rate);
        using namespace std::chrono_literals;
        // The outer loop waits for audio, the inner one drains all queued packets before the next
        // sleep. Both check keepRunning(), so a stop takes effect between packets.
        while (keepRunning()) {
            UINT32 next = 0;
            if (FAILED(capture->GetNextPacketSize(&next)))
                break;
            if (next == 0) {
                std::this_thread::sleep_for(10ms);
                continue;
            }
            while (keepRunning() && next > 0) {
                BYTE* data = nullptr;
                UINT32 frames = 0;
                DWORD flags = 0;
                UINT64 qpcPosition = 0;
                hr = capture->GetBuffer(&data, &frames, &flags, nullptr, &qpcPosition);
                if (FAILED(hr))
                    break;
                // This is a success code, so the FAILED test above lets it through.
                if (hr == AUDCLNT_S_BUFFER_EMPTY) {
                    capture->ReleaseBuffer(0);
                    break;
                }
                // With this flag the buffer's contents are to be ignored, so the converter is told
                // rather than left to read them.
                const bool silent = (flags & AUDCLNT_BUFFERFLAGS_SILENT) != 0;
                // WASAPI gives the position already in 100 ns units of the performance counter,
                // the scale of hostClock100ns(). Delivery precedes ReleaseBuffer(), after which
                // data is no longer valid.
                deliver(converter, data, frames, channels, format, silent,
                    static_cast<std::int64_t>(qpcPosition));
                capture->ReleaseBuffer(frames);
                if (FAILED(capture->GetNextPacketSize(&next)))
                    break;
            }
        }
        client->Stop();
    }

    // Stays E_NOTIMPL when the client has no IAudioClient2.
    HRESULT m_categoryResult = E_NOTIMPL;
    bool m_categoryRejected = false;
};

} // namespace

// Reads the performance counter, the same clock that stamps WASAPI packets, so the two times can
// be subtracted.
std::int64_t hostClock100ns()
{
    LARGE_INTEGER counter;
    LARGE_INTEGER frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return counterTo100ns(counter.QuadPart, frequency.QuadPart);
}

std::unique_ptr<EndpointRecorder> createEndpointRecorder(EndpointOptions options)
{
    return std::make_unique<WasapiEndpointRecorder>(std::move(options));
}

// Runs on the caller's thread, where COM may already be set up in another mode. The initialisation
// then fails, but the lookup still works and CoUninitialize() is skipped. Empty when there is no
// default output.
std::string defaultOutputKind()
{
    const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    std::string kind;
    {
        // Scoped so that both interfaces are released before COM is shut down.
        Released<IMMDeviceEnumerator> enumerator;
        Released<IMMDevice> device;
        if (SUCCEEDED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                __uuidof(IMMDeviceEnumerator), reinterpret_cast<void**>(enumerator.out())))
            && SUCCEEDED(enumerator->GetDefaultAudioEndpoint(eRender, eConsole, device.out())))
            kind = kindOf(device.p);
    }
    if (SUCCEEDED(com))
        CoUninitialize();
    return kind;
}

} // namespace mebrix::host::audio
