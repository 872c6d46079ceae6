/*
 * Implements the shared plug-in helpers. Reply sends at most one answer per call. dispatch parses
 * the JSON arguments, runs a handler and turns exceptions into error codes. The argument readers
 * throw BadArguments on a wrong type, and two converters move text between UTF-8 and UTF-16. A
 * handler reads arguments through the readers and answers through its Reply. An exception that
 * escapes the handler is answered by dispatch on that same Reply, so a call answered before the
 * throw gets no second reply.
 */
#include "support/plugin_support.h"

#include <windows.h>

namespace ravosk::plugins {

void Reply::success(const json &value)
{
    // Each of the three answer methods sets m_finished first, so only the first answer of a call
    // reaches RavoskMethodReply*.
    if (m_finished)
        return;
    m_finished = true;
    // Paths and texts come from the system; a stray invalid sequence must
    // not turn into an exception here.
    const std::string text = value.dump(-1, ' ', false, json::error_handler_t::replace);
    RavoskMethodReplySuccess(m_reply, text.c_str());
}

void Reply::error(const std::string &code, const std::string &message)
{
    if (m_finished)
        return;
    m_finished = true;
    RavoskMethodReplyError(m_reply, code.c_str(), message.c_str(), nullptr);
}

void Reply::notImplemented()
{
    if (m_finished)
        return;
    m_finished = true;
    RavoskMethodReplyNotImplemented(m_reply);
}

void dispatch(const char *method, const char *argsJson, RavoskMethodReplyRef reply,
              const char *failureCode, const MethodHandler &handler) noexcept
{
    Reply answer(reply);
    try {
        // With exceptions off, bad JSON yields a discarded value instead of throwing. A null
        // argsJson parses as JSON null, which the readers treat as "no object": requireString
        // throws and the optional readers return their fallback.
        const json args = json::parse(argsJson ? argsJson : "null", nullptr, false);
        if (args.is_discarded()) {
            answer.error("bad_args", "arguments are not JSON");
            return;
        }
        // A null method becomes "", which matches no method name a handler tests for.
        handler(method ? method : "", args, answer);
    } catch (const BadArguments &e) {
        answer.error("bad_args", e.what());
    } catch (const std::exception &e) {
        answer.error(failureCode, e.what());
    } catch (...) {
        answer.error(failureCode, "unexpected failure");
    }
}

std::string requireString(const json &args, const char *key)
{
    if (args.is_object()) {
        const auto value = args.find(key);
        if (value != args.end() && value->is_string())
            return value->get<std::string>();
    }
    // For key "url" the message is: "url" must be a string.
    throw BadArguments(std::string("\"") + key + "\" must be a string");
}

std::optional<std::string> optionalString(const json &args, const char *key)
{
    if (!args.is_object())
        return std::nullopt;
    const auto value = args.find(key);
    if (value == args.end() || value->is_null())
        return std::nullopt;
    if (!value->is_string())
        throw BadArguments(std::string("\"") + key + "\" must be a string");
    return value->get<std::string>();
}

bool optionalBool(const json &args, const char *key, bool fallback)
{
    if (!args.is_object())
        return fallback;
    const auto value = args.find(key);
    if (value == args.end() || value->is_null())
        return fallback;
    if (!value->is_boolean())
        throw BadArguments(std::string("\"") + key + "\" must be true or false");
    return value->get<bool>();
}

std::wstring wideFromUtf8(std::string_view text)
{
    if (text.empty())
        return {};
    // The first call, with no buffer, only measures. MB_ERR_INVALID_CHARS makes malformed UTF-8
    // return 0 instead of being replaced, and that becomes BadArguments.
    const int length = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                             int(text.size()), nullptr, 0);
    if (length <= 0)
        throw BadArguments("text is not UTF-8");
    std::wstring wide(std::size_t(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), int(text.size()), wide.data(),
                          length);
    return wide;
}

std::string utf8FromWide(std::wstring_view text)
{
    if (text.empty())
        return {};
    // Without an error flag, unpaired surrogates are replaced. A failed measure gives length 0 and
    // so an empty string.
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0,
                                             nullptr, nullptr);
    std::string utf8(std::size_t(length > 0 ? length : 0), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), utf8.data(), length, nullptr,
                          nullptr);
    return utf8;
}

} // namespace ravosk::plugins
