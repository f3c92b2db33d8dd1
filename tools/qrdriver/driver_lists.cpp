// The driver's result lists: the run report with the numbers it gives the rules, the deviating values and
// the spelling findings with the values of their records, and the two lists as CSV files.
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/dates.h"
#include "common/padded_words.h"
#include "common/exception_report.h"
#include "common/exceptions.h"
#include "common/progress.h"
#include "common/run_folder.h"
#include "common/visible_text.h"
#include "common/win32file.h"
#include "document/doc.h"
#include "document/shown_results.h"
#include "engine/algorythm.h"
#include "engine/deviations_summary.h"
#include "input/database_file.h"
#include "input/record_source.h"
#include "laws/law.h"
#include "laws/law_container.h"
#include "model/field.h"
#include "model/field_hashed.h"
#include "model/field_quantity.h"
#include "output/printtofile.h"
#include "tools/qrdriver/driver_parts.h"

namespace qrdriver {

namespace {

// The print box of the run report on the console: the rules written so far as the percent of the rules the
// report lists, and the console's cancel.
class CDriverPrintProgress : public CQrPrintProgress {
public:
    CDriverPrintProgress(CQrNullPercentDialog& progress, int items) : m_progress(progress), m_items(items) {}
    bool StepItem(int32_t item) override {
        if (m_items > 0 && item >= 0)
            return m_progress.SetPercent(static_cast<int>(int64_t{item} * 100 / m_items));
        return m_progress.IsNotCancelled();
    }
    bool StepPage(int32_t) override { return m_progress.IsNotCancelled(); }
    void SetStepText(const std::string& text, bool keepPercent) override {
        if (keepPercent) m_progress.SetStepText(text, true);
    }

private:
    CQrNullPercentDialog& m_progress;
    int m_items;
};

// The driver's print context with the report's print box lent to it.
class CDriverReportContext : public CDriverPrintContext {
public:
    CDriverReportContext(const CQr2InputResult& context, CQrPrintProgress* progress)
        : CDriverPrintContext(context), m_progress(progress) {}
    CQrPrintProgress* GetPrintProgress() const override { return m_progress; }

private:
    CQrPrintProgress* m_progress;
};

// Removes the CRs of `text` in place (the report ends its lines with CR LF, the console with LF); a text
// without any is only looked through.
void EraseCarriageReturns(std::string& text) {
    char* const begin = text.data();
    char* const end = begin + text.size();
    char* to = static_cast<char*>(std::memchr(begin, '\r', text.size()));
    if (!to) return;
    for (const char* from = to + 1; from < end; ++from)
        if (*from != '\r') *to++ = *from;
    text.resize(static_cast<size_t>(to - begin));
}

// The run report's text target that also notes the number the report prints before each rule ("17)"), so
// that the lists name rules as the report does. Its line ends are the console's (LF): the report needs no
// CRs taken out afterwards but those of its texts. A cancel on the console ends the report at the next rule
// (the target then counts as failed: the report is not finished).
class CNumberingReportTarget final : public CQrPrintToString {
public:
    CNumberingReportTarget(CQrPrintContext* context, CQrNullPercentDialog* progress)
        : CQrPrintToString(context), m_progress(progress) {}
    // The plain text's codes are empty: a long list's lines come whole, many at a time.
    bool TakesWholeLines() const override { return true; }
    std::string_view WholeLineEnd() const override { return "\n"; }
    void AppendWholeLines(std::string_view lines) override {
        AppendRaw(lines);
        if (m_spill && GetBuffer().size() >= m_spillBytes) Spill();
    }
    // From here on the report is held in pieces: whenever a line (or a long list's lines put together)
    // ends with `bytes` or more in the buffer, the buffer goes to `spill` (its line ends without their CR, as
    // the driver prints them). When the spill cannot be written, the rest stays in the buffer.
    void SpillTo(QrDriverSpilledText* spill, size_t bytes) {
        m_spill = spill;
        m_spillBytes = bytes;
    }
    CQrPrintInfo& AppendBreak(int kind) override {
        static const std::string kLineEnd = "\n";
        if (kind == 1)
            AppendRaw(kLineEnd);
        else
            CQrPrintToString::AppendBreak(kind);
        if (kind == 1 && m_spill && GetBuffer().size() >= m_spillBytes) Spill();
        return *this;
    }
    // A long list asks for room for all its lines at once: a spilling report needs room for one piece and
    // the line that ends it.
    std::string& ReserveChars(size_t count) override {
        return CQrPrintToString::ReserveChars(m_spill ? std::min(count, m_spillBytes + (size_t{1} << 16))
                                                      : count);
    }
    void BeginItem(const CQrObject* item) override {
        CQrPrintToString::BeginItem(item);
        if (m_progress && m_progress->IsCancelled()) SetFailed(true);
        m_item = item;
    }
    void EndItem() override {
        if (m_item) numbers[m_item] = static_cast<uint32_t>(GetItemCounter());
        m_item = nullptr;
        CQrPrintToString::EndItem();
    }

    std::unordered_map<const CQrObject*, uint32_t> numbers;

private:
    void Spill() {
        std::string& text = Buffer();
        EraseCarriageReturns(text);
        if (!m_spill->Append(text)) {
            m_spill = nullptr;
            return;
        }
        text.clear();
    }

    CQrNullPercentDialog* m_progress;
    const CQrObject* m_item = nullptr;
    QrDriverSpilledText* m_spill = nullptr;
    size_t m_spillBytes = 0;
};

bool IsDateField(const CQrField* field) {
    return field && (field->IsDate() || field->GetOrigin() == QrOriginDateAsCategory);
}

// One value the lists show: field `field` of record `record` (1-based), written to `text`; a date field's
// value also to `isoDate` as YYYY-MM-DD when it is given (the CSV list writes a date in the one form other
// tools read alike).
struct QrValueRequest {
    uint32_t record;
    size_t field;
    std::string* text;
    std::string* isoDate = nullptr;
};

// Fills the requested values as the record was read: numbers in their plain form at full precision, texts
// as they stand, dates (which the plain form gives as day numbers) in the program's date form. The records
// are read once each, in file order (the lists are in level order, which would jump back and forth in the
// file), and only in the forms their requested fields need.
void FillRecordValues(CQr2InputResult& context, std::vector<QrValueRequest>& requests) {
    CQrDatabaseFile* reader = context.GetReader();
    if (!reader) return;
    auto fieldAt = [&](size_t position) {
        return position <= INT_MAX ? context.GetFieldAt(static_cast<int>(position)) : nullptr;
    };
    auto isDate = [&](size_t position) { return IsDateField(fieldAt(position)); };
    std::stable_sort(requests.begin(), requests.end(),
                     [](const QrValueRequest& a, const QrValueRequest& b) { return a.record < b.record; });
    std::vector<std::string> plain, formatted;
    for (size_t first = 0; first < requests.size();) {
        const uint32_t record = requests[first].record;
        size_t end = first;
        bool wantPlain = false, wantFormatted = false;
        for (; end < requests.size() && requests[end].record == record; ++end) {
            const bool date = isDate(requests[end].field);
            (date ? wantFormatted : wantPlain) = true;
            if (date && requests[end].isoDate) wantPlain = true;
        }
        plain.clear();
        formatted.clear();
        if (wantPlain) reader->GetRecordFieldTexts(plain, context.GetReadingTarget(), record, false);
        if (wantFormatted) reader->GetRecordFieldTexts(formatted, context.GetReadingTarget(), record, true);
        for (size_t i = first; i < end; ++i) {
            const std::vector<std::string>& texts = isDate(requests[i].field) ? formatted : plain;
            if (requests[i].field < texts.size()) *requests[i].text = texts[requests[i].field];
            if (requests[i].isoDate && isDate(requests[i].field) && requests[i].field < plain.size())
                *requests[i].isoDate =
                    QrIsoDateOfPlainText(*fieldAt(requests[i].field), plain[requests[i].field]);
        }
        first = end;
    }
}

// Appends `text` as a CSV field: quoted (its quotes doubled) when it holds a separator, a quote or a line
// end, else as it stands.
void AppendCsvField(std::string& out, std::string_view text) {
    const auto special = [](char c) { return c == ',' || c == '"' || c == '\r' || c == '\n'; };
    if (std::none_of(text.begin(), text.end(), special)) {
        out.append(text);
        return;
    }
    out += '"';
    for (const char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

std::string CsvField(std::string_view text) {
    std::string field;
    AppendCsvField(field, text);
    return field;
}

// A level at full precision: the shortest text that reads back as the same number.
std::string LevelText(double level) {
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, level).ptr;
    return std::string(buffer, end);
}

// A list file being written. The list goes under a partial name beside its path and takes the name only
// when Commit finds it written and closed without a failure, so a full disk or another failed write leaves
// an earlier file of that name byte for byte as it was. A symbolic link is written through: the file it
// names is replaced and the link stays; the list keeps the permissions of the earlier file (the partial
// file is made readable by its owner alone until then). A folder in which no file can be made (read-only to
// this user) has an earlier file that may be written replaced in place: the list is written, and a failure
// on the way is told as such. A name that is no regular file (a pipe, a device such as /dev/stdout) is
// written as it is: it holds no earlier list.
class CListFile {
public:
    explicit CListFile(const std::string& path) : m_path(path) {
        std::string target;
        try {
            target = QrWriteTarget(path);
        } catch (const CFileException& e) {
            m_error = static_cast<int>(e.m_lOsError);
            return;
        }
        struct stat st {};
        const bool exists = ::stat(target.c_str(), &st) == 0;
        if (exists && !S_ISREG(st.st_mode)) {
            OpenDirect(target);
            return;
        }
        try {
            m_fd = ::open(m_partial.Begin(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                          exists ? 0600 : 0666);
        } catch (const CFileException& e) {
            m_error = static_cast<int>(e.m_lOsError);
            return;
        }
        if (m_fd >= 0) return;
        const int error = errno;
        m_partial.Discard();
        if (exists && (error == EACCES || error == EPERM) && ::access(target.c_str(), W_OK) == 0) {
            OpenDirect(target);
            m_inPlace = m_fd >= 0;
        } else {
            m_error = error;
        }
    }
    CListFile(const CListFile&) = delete;
    CListFile& operator=(const CListFile&) = delete;
    ~CListFile() {
        if (m_fd >= 0) ::close(m_fd);
    }

    CListFile& operator<<(const std::string& text) { return Add(text); }
    CListFile& operator<<(const char* text) { return Add(text); }
    CListFile& operator<<(std::string_view text) { return Add(text); }
    CListFile& operator<<(char c) { return Add(std::string_view(&c, 1)); }
    template <class Number>
    requires std::is_integral_v<Number> CListFile& operator<<(Number number) {
        return Add(std::to_string(number));
    }

    // Writes what is left, closes the file and gives it its name; false with the cause in `error` when a
    // write, the close or the rename failed (the partial file is then removed).
    bool Commit(std::string& error) {
        Flush();
        if (m_fd >= 0 && ::close(m_fd) != 0 && m_error == 0) m_error = errno;
        m_fd = -1;
        if (m_error == 0) {
            try {
                m_partial.Commit();
            } catch (const CFileException& e) {
                m_error = static_cast<int>(e.m_lOsError);
            }
        }
        if (m_error == 0) return true;
        m_partial.Discard();
        error = FailureText();
        return false;
    }

private:
    void OpenDirect(const std::string& target) {
        m_fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (m_fd < 0) m_error = errno;
    }
    CListFile& Add(std::string_view text) {
        m_buffer.append(text);
        if (m_buffer.size() >= kFlushSize) Flush();
        return *this;
    }
    void Flush() {
        // In order with write(): a pipe or a device takes no offset.
        for (size_t done = 0; m_fd >= 0 && m_error == 0 && done < m_buffer.size();) {
            const ssize_t put = ::write(m_fd, m_buffer.data() + done, m_buffer.size() - done);
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0)
                m_error = put < 0 ? errno : EIO;
            else
                done += static_cast<size_t>(put);
        }
        m_buffer.clear();
    }
    // The failure as the program tells a file error: its kind, then the file.
    std::string FailureText() const {
        std::string text = ErrorMessageOf(CFileException(FileCauseFromErrno(m_error), m_error, m_path));
        std::erase(text, '\r');
        while (!text.empty() && text.back() == '\n') text.pop_back();
        if (m_inPlace)
            text += "\nIts folder takes no new file: the file was written in place and is incomplete.";
        return text;
    }

    static constexpr size_t kFlushSize = size_t{1} << 16;
    std::string m_path;
    CPartialFileName m_partial;
    int m_fd = -1;
    int m_error = 0;         // the system's error of the first failure
    bool m_inPlace = false;  // an earlier regular file is written over in place
    std::string m_buffer;
};

}  // namespace

}  // namespace qrdriver

QrDriverSpilledText::File::~File() {
    if (fd >= 0) ::close(fd);
}

bool QrDriverSpilledText::Append(std::string_view text, int* error) {
    const auto failed = [&](int cause) {
        if (error) *error = cause;
        return false;
    };
    if (!m_file) {
        std::string path;
        try {
            path = QrRunTempFolder(GetTempFolder()) + "/report-XXXXXX";
        } catch (const CFileException& e) {
            return failed(e.m_lOsError != 0 ? static_cast<int>(e.m_lOsError) : EACCES);
        }
        const int fd = ::mkostemp(path.data(), O_CLOEXEC);
        if (fd < 0) return failed(errno);
        // Unnamed from the start: the file goes when the last copy of this text closes it.
        ::unlink(path.c_str());
        m_file = std::make_shared<File>();
        m_file->fd = fd;
    }
    for (size_t done = 0; done < text.size();) {
        const ssize_t put =
            ::pwrite(m_file->fd, text.data() + done, text.size() - done, static_cast<off_t>(m_size + done));
        if (put < 0 && errno == EINTR) continue;
        // A piece written in part is not part of the text: the size stays where it was.
        if (put <= 0) return failed(put < 0 ? errno : ENOSPC);
        done += static_cast<size_t>(put);
    }
    m_size += text.size();
    return true;
}

namespace {

// Hands bytes [at, end) of the file `fd` to `take` in pieces of up to 64 KiB; false when a read fails (the
// system's error in `error`) or `take` answers false.
bool ReadPieces(int fd, uint64_t at, uint64_t end, const std::function<bool(std::string_view)>& take,
                int* error) {
    constexpr size_t kPiece = size_t{1} << 16;
    const auto buffer = std::make_unique_for_overwrite<char[]>(kPiece);
    while (at < end) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(kPiece, end - at));
        const ssize_t got = ::pread(fd, buffer.get(), want, static_cast<off_t>(at));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            if (error) *error = got < 0 ? errno : EIO;
            return false;
        }
        if (!take(std::string_view(buffer.get(), static_cast<size_t>(got)))) return false;
        at += static_cast<uint64_t>(got);
    }
    return true;
}

// Writes all of `text` to the file `fd` at its position; false with the system's error in `error`.
bool WriteWhole(int fd, std::string_view text, int& error) {
    for (size_t done = 0; done < text.size();) {
        const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            error = put < 0 ? errno : EIO;
            return false;
        }
        done += static_cast<size_t>(put);
    }
    return true;
}

}  // namespace

bool QrDriverSpilledText::Read(const std::function<bool(std::string_view)>& take, int* error) const {
    return m_size == 0 || ReadPieces(m_file->fd, 0, m_size, take, error);
}

bool QrDriverSpilledText::CopyTo(int fd, const std::function<bool(uint64_t)>& step, int& readError,
                                 int& writeError) const {
    constexpr uint64_t kPiece = uint64_t{1} << 20;
    bool direct = true;
    for (uint64_t at = 0; at < m_size;) {
        if (!step(at)) return false;
        const uint64_t end = std::min(m_size, at + kPiece);
        while (direct && at < end) {
            off_t from = static_cast<off_t>(at);
            const ssize_t sent = ::sendfile(fd, m_file->fd, &from, static_cast<size_t>(end - at));
            if (sent < 0 && errno == EINTR) continue;
            // The system does not copy between these files, or the copy failed: the rest goes through a
            // buffer, whose read and write each tell their own failure.
            if (sent <= 0) {
                direct = false;
                break;
            }
            at += static_cast<uint64_t>(sent);
        }
        const auto write = [&](std::string_view piece) { return WriteWhole(fd, piece, writeError); };
        if (at < end && !ReadPieces(m_file->fd, at, end, write, &readError)) return false;
        at = end;
    }
    return true;
}

uint32_t QrDriverDeviationList::CodeAt(size_t place) const {
    const Block& block = m_blocks[place / kBlock];
    const uint8_t* step = m_steps.data() + block.steps;
    uint32_t code = block.first;
    for (size_t n = place % kBlock; n > 0; --n) code = NextCode(step, code);
    return code;
}

QrDriverDeviation QrDriverDeviationList::operator[](size_t place) const {
    size_t unread = 0;
    double level = 1.0;
    if (place < m_run.size) {
        unread = static_cast<size_t>(m_run.summary->GetIndex()[place] - m_run.firstEntry);
        level = m_run.level;
    } else {
        place -= m_run.size;
        const uint32_t at = CodeAt(place);
        if (!(at & kUnread)) return m_stored[at];
        unread = at & ~kUnread;
        const auto other = std::lower_bound(
            m_otherLevels.begin(), m_otherLevels.end(), place,
            [](const std::pair<uint32_t, double>& level, size_t at) { return level.first < at; });
        if (other != m_otherLevels.end() && other->first == place) level = other->second;
    }
    const CQrUnreadValue value = Unread()[unread];
    QrDriverDeviation d;
    d.record = value.recordNumber;
    if (value.field < m_fieldNames.size()) d.field = m_fieldNames[value.field];
    d.value.assign(value.text);
    d.level = level;
    d.reason = QrEmptiedReasonText(value.reason);
    return d;
}

void QrDriverDeviationList::Reserve(size_t count, size_t unread) {
    // A byte a place, as a field's unread values listed by record take.
    m_steps.reserve(m_steps.size() + count);
    m_blocks.reserve(m_blocks.size() + count / kBlock + 1);
    m_stored.reserve(m_stored.size() + count - std::min(count, unread));
}

void QrDriverDeviationList::Append(uint32_t code) {
    if (m_size % kBlock == 0) {
        m_blocks.push_back({m_steps.size(), code});
    } else if (const uint32_t forward = code - m_last; forward >= 1 && forward <= 0xFF) {
        m_steps.push_back(static_cast<uint8_t>(forward));
    } else {
        uint8_t bytes[1 + sizeof code] = {0};
        std::memcpy(bytes + 1, &code, sizeof code);
        m_steps.insert(m_steps.end(), std::begin(bytes), std::end(bytes));
    }
    m_last = code;
    ++m_size;
}

namespace {

// The list keeps its places and indexes in 31 bits (the run's summary numbers its entries with an int): one
// more is refused rather than named wrongly.
void CheckDeviationListRoom(size_t places, size_t index) {
    constexpr size_t kMost = 0x7FFFFFFF;
    if (places >= kMost || index >= kMost)
        throw std::length_error("The list of deviating values cannot hold more than 2,147,483,647 values.");
}

}  // namespace

void QrDriverDeviationList::push_back(QrDriverDeviation deviation) {
    CheckDeviationListRoom(size(), m_stored.size());
    m_stored.push_back(std::move(deviation));
    Append(static_cast<uint32_t>(m_stored.size() - 1));
}

void QrDriverDeviationList::AddUnread(size_t index, double level) {
    CheckDeviationListRoom(size(), index);
    if (level != 1.0) m_otherLevels.emplace_back(static_cast<uint32_t>(m_size), level);
    Append(kUnread | static_cast<uint32_t>(index));
}

void QrDriverDeviationList::ReferUnreadRun(const CQrDeviationsSummary& summary, size_t count, double level) {
    assert(empty());
    CheckDeviationListRoom(count, 0);
    m_referred = &summary.GetUnreadValues();
    m_run = {&summary, count, level, 0};
    if (count > 0) {
        const int first = summary.GetIndex()[0];
        m_run.firstEntry = int64_t{first} - int64_t{summary.FactsOf(first).unread};
    }
}

void QrDriverDeviationList::TakeUnread(CQrDeviationsSummary& summary) {
    if (m_referred != &summary.GetUnreadValues()) return;
    if (m_run.size > 0) {
        assert(m_run.summary == &summary);
        // The run's places as codes, then the codes that followed them, their places moved up.
        const std::vector<Block> blocks = std::move(m_blocks);
        const std::vector<uint8_t> steps = std::move(m_steps);
        const std::vector<std::pair<uint32_t, double>> otherLevels = std::move(m_otherLevels);
        const size_t coded = m_size;
        const Run run = std::exchange(m_run, Run{});
        m_blocks.clear();
        m_steps.clear();
        m_otherLevels.clear();
        m_size = 0;
        m_last = 0;
        Reserve(run.size + coded, run.size + coded);
        const std::vector<int>& index = summary.GetIndex();
        for (size_t place = 0; place < run.size; ++place)
            AddUnread(static_cast<size_t>(index[place] - run.firstEntry), run.level);
        auto other = otherLevels.begin();
        const uint8_t* step = steps.data();
        uint32_t code = 0;
        for (size_t place = 0; place < coded; ++place) {
            code = place % kBlock == 0 ? blocks[place / kBlock].first : NextCode(step, code);
            if (other != otherLevels.end() && other->first == place)
                m_otherLevels.emplace_back(static_cast<uint32_t>(m_size), (other++)->second);
            Append(code);
        }
    }
    TakeUnread(summary.ReleaseUnreadValues());
}

namespace qrdriver {

// The results of the document as the driver lists them. The rules are put in the report's order and the
// run report is written as phases of their own on the console, each answering a cancel (false then, with
// the run failed).
bool CollectResults(CQrDoc& doc, QrDriverResult& r, CQrNullPercentDialog* progress, size_t spillBytes) {
    CQrAlgorythm* run = doc.GetResults();
    if (!run) return true;
    CQr2InputResult& context = doc.GetContext();
    auto cancelled = [&] {
        if (!progress || progress->IsNotCancelled()) return false;
        EndProgressLine(progress, false);
        Fail(r, 130, "Cancelled.");
        return true;
    };
    if (cancelled()) return false;
    r.analysed = true;
    // The rules and deviations as the application shows them: the deleted rules left out, every rule kept
    // whatever page of the rule report the document was saved on, the deviation report's entries.
    if (progress) {
        progress->SetStepText("Ordering the rules", false);
        progress->SetPercent(0);
    }
    const QrShownRuleCounts counts = QrCountShownRules(doc);
    r.ifThenRules = counts.ifThen;
    r.formulaRules = counts.formula;
    if (cancelled()) return false;
    std::unique_ptr<CDriverPrintProgress> printProgress;
    if (progress) {
        progress->SetStepText("Composing the report", false);
        printProgress = std::make_unique<CDriverPrintProgress>(*progress, counts.ifThen + counts.formula);
    }
    CDriverReportContext printContext(context, printProgress.get());
    CNumberingReportTarget target(&printContext, progress);
    target.numbers.reserve(static_cast<size_t>(std::max(counts.ifThen + counts.formula, 0)));
    if (spillBytes > 0) target.SpillTo(&r.runReportHead, spillBytes);
    QrPrintWholeReport(doc, target);
    if (cancelled()) return false;
    r.runReport = target.TakeText();
    EraseCarriageReturns(r.runReport);

    auto fieldName = [&](int position) {
        const CQrField* field = context.GetFieldAt(position);
        return field ? field->GetName() : std::string();
    };
    // The field of each value listed whole, in list order; the values are read once the lists stand.
    std::vector<size_t> deviationFields, spellingFields;
    const CQrDeviationsSummary& deviationsSummary = run->GetDeviationsSummary();
    const CQrUnreadList& unread = deviationsSummary.GetUnreadValues();
    {
        std::vector<std::string> names(static_cast<size_t>(std::max(context.GetFieldCount(), 0)));
        for (size_t i = 0; i < names.size(); ++i) names[i] = fieldName(static_cast<int>(i));
        r.deviations.SetFieldNames(std::move(names));
        r.deviations.ReferUnread(unread);
    }
    // The deviation report's entries in its order, each listed as it is met.
    // The leading unread entries, in the summary's order, are listed from its index as they stand.
    bool unreadRun = false;
    const auto reserve = [&](size_t most) { r.deviations.Reserve(most, unreadRun ? 0 : unread.size()); };
    const auto takeUnreadRun = [&](size_t count, double level) {
        r.deviations.ReferUnreadRun(deviationsSummary, count, level);
        unreadRun = true;
    };
    const auto take = [&](const int shown, const CQrEntryFacts& facts) {
        // A value that could not be read is listed with its text (its entry is not made for it); the record
        // holds it as empty.
        if (facts.IsUnread() && facts.unread < unread.size()) {
            r.deviations.AddUnread(facts.unread, facts.shownLevel);
            return;
        }
        const CQrRecordSummary& entry = deviationsSummary[shown];
        QrDriverDeviation d;
        d.record = entry.recordNumber;
        d.field = fieldName(entry.field);
        d.level = entry.shownLevel;
        // The entry keeps the rules by their places in the containers; the report numbers them in its own
        // order (sorted, formula rules after the if-then rules).
        for (const CQrRuleRef& rule : entry.rules) {
            if (!rule.IsShown()) continue;
            const auto printed = target.numbers.find(run->GetLaw(rule.number));
            if (printed != target.numbers.end()) d.rules.push_back(printed->second);
        }
        if (entry.rules.size() == 1 && entry.rules[0].number >= run->GetFormulaRuleBase())
            d.expected = run->GetDeviationRuleText(entry).GetText();
        r.deviations.push_back(std::move(d));
        deviationFields.push_back(static_cast<size_t>(entry.field));
    };
    QrForEachShownDeviation(doc, reserve, take, takeUnreadRun);
    // A value a formula rule lists is graded unless a rule that holds on its record vouches for its field
    // there (an if-then rule whose If part holds and whose Then part the value meets, or a formula that
    // fits it): those the filter cleared are counted.
    // Nothing is graded below a minimum probability of 0.6 (nor formula exceptions of 5 records or fewer).
    if (context.GetRuleKinds().filterFalseAlarms && context.GetRecordCount() > 5 &&
        context.Thresholds().probability >= 0.6 - 1e-12) {
        // The record fields the formula rules list, as sorted keys (record, field), each looked for among
        // the summary's entries (which may be hundreds of thousands): those not found were vouched for.
        const auto place = [](uint32_t record, int field) {
            return uint64_t{record} << 32 | static_cast<uint32_t>(field);
        };
        std::vector<uint64_t> listed;
        const CQrContainer* formulas = run->GetFormulaContainer();
        for (int j = 0; formulas && j < formulas->GetSize(); ++j) {
            const auto* law = dynamic_cast<const CQrQuantityLaw*>(formulas->GetLaw(j));
            if (!law || !law->valid) continue;
            const int field = QrLawFieldColumn(law->resultField);
            for (uint32_t k = 0; k < law->GetExceptionCount(); ++k) {
                const int64_t record = law->GetExceptionRecord(static_cast<int>(k));
                if (record > 0) listed.push_back(place(static_cast<uint32_t>(record), field));
            }
        }
        std::sort(listed.begin(), listed.end());
        listed.erase(std::unique(listed.begin(), listed.end()), listed.end());
        std::vector<bool> graded(listed.size());
        const CQrDeviationsSummary& summary = run->GetDeviationsSummary();
        for (int i = 0; !listed.empty() && i < summary.GetSize(); ++i) {
            const CQrEntryFacts entry = summary.FactsOf(i);
            const auto at =
                std::lower_bound(listed.begin(), listed.end(), place(entry.recordNumber, entry.field));
            if (at != listed.end() && *at == place(entry.recordNumber, entry.field))
                graded[static_cast<size_t>(at - listed.begin())] = true;
        }
        r.vouchedFormulaValues = static_cast<uint32_t>(std::count(graded.begin(), graded.end(), false));
    }
    const CSimilarQualValuesSummary& spelling = run->GetSpellingFindings();
    const size_t firstSpelling = r.spelling.size();
    for (int i = 0; i < spelling.GetSize(); ++i) {
        const CSimilarQualValue& finding = spelling.GetEntry(i);
        const auto* field = dynamic_cast<const CQrQualityField*>(context.GetFieldAt(finding.field));
        for (uint32_t record : finding.records) {
            QrDriverSpelling s;
            s.field = fieldName(finding.field);
            if (field) {
                s.frequentValue = field->GetValueText(finding.valueCode);
                s.frequentCount = field->GetValueRecordCount(finding.valueCode);
            }
            s.record = record;
            r.spelling.push_back(std::move(s));
            spellingFields.push_back(static_cast<size_t>(finding.field));
        }
    }
    std::vector<QrValueRequest> requests;
    requests.reserve(deviationFields.size() + spellingFields.size());
    for (size_t i = 0; i < deviationFields.size(); ++i) {
        QrDriverDeviation& d = r.deviations.Whole(i);
        requests.push_back({d.record, deviationFields[i], &d.value, &d.csvValue});
    }
    for (size_t i = 0; i < spellingFields.size(); ++i) {
        QrDriverSpelling& s = r.spelling[firstSpelling + i];
        requests.push_back({s.record, spellingFields[i], &s.value});
    }
    FillRecordValues(context, requests);
    // The lists of the deviating values belong to the phase: after a large search they take a second.
    EndProgressLine(progress, true);
    using qrdriver::CsvField;
    return true;
}

}  // namespace qrdriver

using qrdriver::AppendCsvField;
using qrdriver::CListFile;
using qrdriver::LevelText;

namespace {

// The console's lines put together in one buffer that goes to the stream whenever it holds a piece (a
// table may list hundreds of thousands of values): each part is copied once, straight into the buffer.
// Once a write fails nothing more is written.
class CLinePrinter {
public:
    explicit CLinePrinter(std::FILE* out)
        : m_out(out), m_data(std::make_unique_for_overwrite<char[]>(kRoom)) {}

    [[gnu::always_inline]] void Put(std::string_view text) {
        if (text.size() > kRoom - m_used) {
            PutLong(text);
            return;
        }
        std::memcpy(m_data.get() + m_used, text.data(), text.size());
        m_used += text.size();
    }
    // The program's own words: their length is known when the program is built.
    template <size_t N>
    [[gnu::always_inline]] void Put(const char (&words)[N]) {
        Put(std::string_view(words, N - 1));
    }
    void PutNumber(uint32_t number) {
        if (kRoom - m_used < kNumberRoom) Flush();
        m_used = static_cast<size_t>(
            std::to_chars(m_data.get() + m_used, m_data.get() + m_used + kNumberRoom, number).ptr -
            m_data.get());
    }
    // A text of the data as QrVisibleText shows it; a text with nothing to escape (nearly every value) as
    // it stands.
    void PutVisible(std::string_view text) {
        if (QrIsVisibleAsIs(text))
            Put(text);
        else
            Put(QrVisibleText(text));
    }
    // Where a line of at most `most` characters (up to kLineRoom) is written straight, at the end of the
    // buffer; LineEnd takes it in.
    char* LineStart(size_t most) {
        if (kRoom - m_used < most) Flush();
        return m_data.get() + m_used;
    }
    void LineEnd(const char* end) { m_used = static_cast<size_t>(end - m_data.get()); }
    // After the line end: the buffer goes out when it holds a piece. False once a write failed.
    bool LineDone() { return m_used < kPiece || Flush(); }
    bool Flush() {
        if (m_written && m_used > 0 && std::fwrite(m_data.get(), 1, m_used, m_out) != m_used)
            m_written = false;
        m_used = 0;
        return m_written;
    }

private:
    void PutLong(std::string_view text) {
        Flush();
        if (text.size() <= kRoom) {
            Put(text);
        } else if (m_written && std::fwrite(text.data(), 1, text.size(), m_out) != text.size()) {
            m_written = false;
        }
    }

public:
    static constexpr size_t kLineRoom = 1024;

private:
    static constexpr size_t kPiece = size_t{1} << 16;
    static constexpr size_t kRoom = kPiece + kLineRoom;
    static constexpr size_t kNumberRoom = 16;
    std::FILE* m_out;
    std::unique_ptr<char[]> m_data;
    size_t m_used = 0;
    bool m_written = true;
};

// The level as the console lists it (three decimals), made again only when it changes: most values of a
// list share a few levels.
class CLevelText {
public:
    // Whether `level` is the level of the text last made (bit for bit).
    bool Holds(double level) const { return m_made && std::memcmp(&level, &m_level, sizeof m_level) == 0; }
    std::string_view Of(double level) {
        if (!Holds(level)) {
            m_size = static_cast<size_t>(std::max(std::snprintf(m_text, sizeof m_text, "%.3f", level), 0));
            m_size = std::min(m_size, sizeof m_text - 1);
            m_level = level;
            m_made = true;
        }
        return {m_text, m_size};
    }

private:
    char m_text[64];
    size_t m_size = 0;
    double m_level = 0;
    bool m_made = false;
};

// Writes `number` in decimal at `at` and answers where it ends; `at` has room for ten characters and eight
// are written whatever the number's length. A number below 10^8 is made in one 64-bit word, its digits
// worked out side by side (halves of four, then pairs, then single digits) and put out in one store.
char* PutRecordNumber(char* at, uint32_t number) {
    if (number >= 100000000) return std::to_chars(at, at + 10, number).ptr;
    const uint64_t halves = uint64_t{number / 10000} | uint64_t{number % 10000} << 32;
    const uint64_t hundreds = ((halves * 10486) >> 20) & (uint64_t{0x7F} << 32 | 0x7F);  // each half / 100
    const uint64_t pairs = ((halves - 100 * hundreds) << 16) + hundreds;
    uint64_t digits = ((pairs * 103) >> 10) & 0x000F000F000F000F;  // each pair / 10
    digits += (pairs - 10 * digits) << 8;
    const size_t length = 1 + (number >= 10) + (number >= 100) + (number >= 1000) + (number >= 10000) +
                          (number >= 100000) + (number >= 1000000) + (number >= 10000000);
    // The first digit in the lowest byte: the leading zeros shifted out.
    const uint64_t text = (digits | 0x3030303030303030) >> (8 * (8 - length));
    std::memcpy(at, &text, sizeof text);
    return at + length;
}

}  // namespace

bool QrPrintDeviationLines(std::FILE* out, const QrDriverDeviationList& deviations) {
    using namespace std::string_view_literals;
    CLinePrinter print(out);
    // The unread values' levels and the whole values' levels apart: the end part of an unread value's
    // line holds the level its text was last made of.
    CLevelText unreadLevels, wholeLevels;
    // A value that could not be read: its line is the field's part, its text and the end that its level
    // and reason give, the two parts made again only when the field, or the level or reason, change.
    // Nearly every line is put together straight in the buffer, each part copied by a fixed number of
    // characters: the parts that fit, and a short text when the texts go on far enough after it to be read
    // so (the list's texts lie one after another); the record's digits are made in place. When every text is
    // printable ASCII, as a table's nearly always are, no text needs to be checked for what to escape.
    CQrPaddedWords<32> fieldPart;
    CQrPaddedWords<64> endPart;
    constexpr size_t kTextCopied = 16;
    const std::string_view texts = deviations.UnreadValues().Texts();
    const bool plainTexts = QrPrintableAsciiPrefix(texts) == texts.size();
    static_assert(9 + 10 + 32 + kTextCopied + 64 <= CLinePrinter::kLineRoom);
    size_t partField = SIZE_MAX;
    QrEmptiedReason endReason{};
    bool endMade = false;
    // A value kept whole: its field's shown name made again when the name changes.
    std::string wholeName, wholeField;
    bool wholeMade = false;
    // The unread values' lines are made inside the list's walk (the value's parts are then not handed over
    // in memory).
    deviations.ForEach(
        [&](const CQrUnreadValue& value, double level) __attribute__((always_inline)) {
            if (value.field != partField) {
                fieldPart.Assign("  " + QrVisibleText(deviations.FieldName(value.field)) + " = \"");
                partField = value.field;
            }
            if (!endMade || !unreadLevels.Holds(level) || value.reason != endReason) {
                std::string end = "\"  level ";
                end += unreadLevels.Of(level);
                // A reason this build has no words for is listed as a value of no rule the report prints.
                if (const std::string reason = QrEmptiedReasonText(value.reason); !reason.empty())
                    end.append("  could not be read: "sv).append(reason);
                else
                    end.append("  rules not in the report"sv);
                end += '\n';
                endPart.Assign(std::move(end));
                endReason = value.reason;
                endMade = true;
            }
            const std::string_view text = value.text;
            // Where the text lies in the list's texts (beyond them when it does not).
            const uintptr_t textAt =
                reinterpret_cast<uintptr_t>(text.data()) - reinterpret_cast<uintptr_t>(texts.data());
            if (fieldPart.Fits() && endPart.Fits() && text.size() <= kTextCopied && textAt <= texts.size() &&
                texts.size() - textAt >= kTextCopied && (plainTexts || QrIsVisibleAsIs(text))) {
                char* at = print.LineStart(CLinePrinter::kLineRoom);
                std::memcpy(at, "  record ", 9);
                at = fieldPart.PutAt(PutRecordNumber(at + 9, value.recordNumber));
                std::memcpy(at, text.data(), kTextCopied);
                print.LineEnd(endPart.PutAt(at + text.size()));
                return print.LineDone();
            }
            print.Put("  record ");
            print.PutNumber(value.recordNumber);
            print.Put(fieldPart.Text());
            print.PutVisible(text);
            print.Put(endPart.Text());
            return print.LineDone();
        },
        [&](const QrDriverDeviation& d) {
            print.Put("  record ");
            print.PutNumber(d.record);
            print.Put("  ");
            if (!wholeMade || d.field != wholeName) {
                wholeName = d.field;
                wholeField = QrVisibleText(d.field);
                wholeMade = true;
            }
            print.Put(wholeField);
            print.Put(" = \"");
            print.PutVisible(d.value);
            print.Put("\"  level ");
            print.Put(wholeLevels.Of(d.level));
            if (!d.reason.empty()) {
                print.Put("  could not be read: ");
                print.Put(std::string_view(d.reason.c_str()));
            } else {
                print.Put("  rules ");
                if (d.rules.empty()) print.Put("not in the report");
                for (size_t i = 0; i < d.rules.size(); ++i) {
                    if (i > 0) print.Put(", ");
                    print.PutNumber(d.rules[i]);
                }
            }
            print.Put("\n");
            return print.LineDone();
        });
    return print.Flush();
}

namespace {

constexpr const char* kDeviationsCsvHeader = "record,field,value,level,rules,reason\n";

void AddCsvLine(CListFile& out, const QrDriverDeviation& d) {
    std::string rules;
    for (uint32_t rule : d.rules) rules += (rules.empty() ? "" : " ") + std::to_string(rule);
    out << d.record << ',' << CsvField(d.field) << ',' << CsvField(d.csvValue.empty() ? d.value : d.csvValue)
        << ',' << LevelText(d.level) << ',' << rules << ',' << CsvField(d.reason) << '\n';
}

bool CommitList(CListFile& out, std::string* error) {
    std::string failure;
    if (out.Commit(failure)) return true;
    if (error) *error = failure;
    return false;
}

}  // namespace

bool QrWriteDeviationsCsv(const std::string& path, const std::vector<QrDriverDeviation>& deviations,
                          std::string* error) {
    CListFile out(path);
    out << kDeviationsCsvHeader;
    for (const QrDriverDeviation& d : deviations) AddCsvLine(out, d);
    return CommitList(out, error);
}

bool QrWriteDeviationsCsv(const std::string& path, const QrDriverDeviationList& deviations,
                          std::string* error) {
    CListFile out(path);
    out << kDeviationsCsvHeader;
    // A value that could not be read is written from the run's list as it stands: no rules, its reason
    // (the field's, the level's and the reason's texts made again only when they change), its line put
    // together in one buffer.
    size_t field = SIZE_MAX;
    std::string fieldCsv, reasonCsv, levelCsv, line;
    QrEmptiedReason reason{};
    bool reasonMade = false;
    double shownLevel = 0;
    bool levelMade = false;
    deviations.ForEach(
        [&](const CQrUnreadValue& value, double level) {
            if (value.field != field) {
                field = value.field;
                fieldCsv = CsvField(deviations.FieldName(value.field));
            }
            if (!reasonMade || value.reason != reason) {
                reason = value.reason;
                reasonCsv = CsvField(QrEmptiedReasonText(value.reason));
                reasonMade = true;
            }
            if (!levelMade || std::memcmp(&level, &shownLevel, sizeof level) != 0) {
                levelCsv = LevelText(level);
                shownLevel = level;
                levelMade = true;
            }
            line.clear();
            char number[16];
            line.append(number, std::to_chars(number, number + sizeof number, value.recordNumber).ptr);
            line += ',';
            line += fieldCsv;
            line += ',';
            AppendCsvField(line, value.text);
            line += ',';
            line += levelCsv;
            line += ",,";
            line += reasonCsv;
            line += '\n';
            out << std::string_view(line);
            return true;
        },
        [&](const QrDriverDeviation& d) {
            AddCsvLine(out, d);
            return true;
        });
    return CommitList(out, error);
}

bool QrWriteEmptiedCsv(const std::string& path, const QrEmptiedValues& emptied, std::string* error) {
    CListFile out(path);
    out << "record,field,value\n";
    for (const QrDriverEmptied e : emptied)
        out << e.record << ',' << CsvField(e.field) << ',' << CsvField(e.value) << '\n';
    return CommitList(out, error);
}

bool QrWriteSpellingCsv(const std::string& path, const std::vector<QrDriverSpelling>& spelling,
                        std::string* error) {
    CListFile out(path);
    out << "record,field,value,similar_to,similar_count\n";
    for (const QrDriverSpelling& s : spelling)
        out << s.record << ',' << CsvField(s.field) << ',' << CsvField(s.value) << ','
            << CsvField(s.frequentValue) << ',' << s.frequentCount << '\n';
    return CommitList(out, error);
}
