// Words kept with room after them, so that a long list's lines are put together by copies of a fixed size.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <utility>

// Words (a line's fixed part: a field's name and its surroundings, a reason) kept in room of kRoom
// characters, so that they are copied where they go by kRoom characters, a few moves whatever their length;
// the bytes past the words are written over by what follows them. Longer words are copied by their length.
template <size_t kRoomSize>
class CQrPaddedWords {
public:
    static constexpr size_t kRoom = kRoomSize;

    void Assign(std::string words) {
        m_words = std::move(words);
        std::memset(m_room, 0, kRoom);
        if (Fits()) std::memcpy(m_room, m_words.data(), m_words.size());
    }
    const std::string& Text() const { return m_words; }
    size_t size() const { return m_words.size(); }
    // Whether the words are copied by the fixed size.
    bool Fits() const { return m_words.size() <= kRoom; }
    // Puts the words at `at`, which has room for kRoom characters (and for the words when they are longer);
    // answers where the words end.
    char* PutAt(char* at) const {
        if (Fits())
            std::memcpy(at, m_room, kRoom);
        else
            std::memcpy(at, m_words.data(), m_words.size());
        return at + m_words.size();
    }

private:
    std::string m_words;
    char m_room[kRoom] = {};
};
