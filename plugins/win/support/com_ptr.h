// Owns one reference to a COM object.
#ifndef RAVOSK_PLUGINS_WIN_COM_PTR_H
#define RAVOSK_PLUGINS_WIN_COM_PTR_H

namespace ravosk::plugins {

template <typename T>
class ComPtr
{
public:
    ComPtr() = default;
    ~ComPtr() { reset(); }
    ComPtr(const ComPtr &) = delete;
    ComPtr &operator=(const ComPtr &) = delete;

    T *get() const { return m_object; }
    T *operator->() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

    // For functions that hand out a new reference.
    T **put()
    {
        reset();
        return &m_object;
    }
    void **putVoid() { return reinterpret_cast<void **>(put()); }

    void reset()
    {
        if (m_object)
            m_object->Release();
        m_object = nullptr;
    }

private:
    T *m_object = nullptr;
};

} // namespace ravosk::plugins

#endif
