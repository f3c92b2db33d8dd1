// The results database export's client over the real table server: a COrvIPComClient started quietly,
// whose start failures become the export's own two messages.
//
// The server writes into a working copy of the database, hidden beside it (a copy of the earlier file,
// whose other tables the export keeps, or a new file); Publish ends the server, which commits and closes
// the copy, and renames the copy over the database. The last commit is a request of its own, whose answer
// Publish checks before it ends the server: a commit that fails (a full disk among others) is told and
// the copy removed. A client destroyed before removes the copy, so a cancelled, failed or killed export
// leaves the database byte for byte as it was.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "common/exceptions.h"
#include "common/file_error.h"
#include "common/win32file.h"
#include "database/tabrix/tabrix_client.h"
#include "database/tabrix/tabrix_protocol.h"
#include "output/dao_export.h"

namespace {

class CQrTabrixOutputClient : public IOutputTableClient {
public:
    explicit CQrTabrixOutputClient(const std::string& programPath) {
        if (!programPath.empty()) m_client.SetProgramPath(programPath);
        m_client.SetQuietStart(true);
    }

    bool Start(std::string& error) override {
        if (m_client.Start()) return true;
        error = m_client.GetStartFailure() == COrvIPComClient::StartFailure::WrongVersion
                    ? COrvIPComClient::WrongVersionText(m_client.ProgramPath())
                    : COrvIPComClient::CannotOpenText(m_client.ProgramPath());
        return false;
    }
    ~CQrTabrixOutputClient() override {
        m_client.EndConnection();
        Discard();
    }

    bool PrepareOutputDatabase(const std::string& path, uint32_t code) override {
        if (!m_working.IsPending() || path != m_path) {
            Discard();
            m_path = path;
            std::string copy;
            try {
                copy = m_working.Begin(path);
            } catch (const CFileException& e) {  // a link that cannot be followed
                m_error = CODBCError::FileErrorText(CODBCError::KindFromFileCause(e.m_cause), path);
                return false;
            }
            std::error_code failure;
            if (std::filesystem::exists(path, failure)) {
                try {
                    CopyFileOrThrow(path, copy, false);
                } catch (const CFileException& e) {
                    m_error = CODBCError::FileErrorText(CODBCError::KindFromFileCause(e.m_cause), path);
                    m_working.Discard();
                    return false;
                }
            } else {
                // The server makes a new database under the working name. A folder in which no file can be
                // made (read-only, full, missing) is told here naming the database, where the engine would
                // only say that it cannot open a database file.
                const int fd = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
                if (fd < 0) {
                    m_error = CODBCError::FileErrorText(
                        CODBCError::KindFromFileCause(FileCauseFromErrno(errno)), path);
                    m_working.Discard();
                    return false;
                }
                ::close(fd);
                ::unlink(copy.c_str());
            }
        }
        m_error.clear();
        return m_client.PrepareOutputDatabase(WorkingPath(), code);
    }
    bool Publish(std::string& error) override {
        if (!m_working.IsPending()) return true;
        const std::string notEnded = "The table server did not end normally: " + m_path + " was not changed.";
        if (!m_client.CloseSource()) {
            error = m_client.GetErrorText().empty() ? notEnded : GetErrorText();
            Discard();
            return false;
        }
        // The server closes the copy as it ends; one that did not end normally may not have.
        if (m_client.EndConnection() != 0) {
            error = notEnded;
            Discard();
            return false;
        }
        std::error_code failure;
        if (!std::filesystem::exists(WorkingPath(), failure)) return true;  // nothing was written
        try {
            m_working.Commit();
        } catch (const CFileException& e) {
            error = CODBCError::FileErrorText(CODBCError::KindFromFileCause(e.m_cause), m_path);
            Discard();
            return false;
        }
        return true;
    }
    bool OpenOutputTable(int index) override { return m_client.OpenOutputTable(index); }
    void SetIntValue(int slot, int value) override { m_client.SetIntValue(int16_t(slot), value); }
    void SetTextValue(int slot, const std::string& text) override {
        m_client.SetTextValue(int16_t(slot), text);
    }
    void SetNumberValue(int slot, double number) override { m_client.SetNumberValue(int16_t(slot), number); }
    bool AppendOutputRecord() override { return m_client.AppendOutputRecord(); }
    bool CreateQuery(const std::string& name, const std::string& sql) override {
        return m_client.CreateQuery(name, sql);
    }
    // The server's text, a full disk and a read-only database as the file-error texts naming the database.
    std::string GetErrorText() const override {
        if (!m_error.empty()) return m_error;
        const std::string text = m_client.GetErrorText();
        if (text == tabrix::kDiskFullText) return CODBCError::FileErrorText(CODBCError::kDiskFull, m_path);
        if (text == tabrix::kReadOnlyText) return CODBCError::FileErrorText(CODBCError::kAccessDenied, m_path);
        return text;
    }

private:
    std::string WorkingPath() const { return m_working.IsPending() ? m_working.Path() : m_path; }
    // Removes the working copy and the journal the server may have left beside it.
    void Discard() {
        if (m_working.IsPending()) ::unlink((m_working.Path() + "-journal").c_str());
        m_working.Discard();
    }

    COrvIPComClient m_client;
    std::string m_path;
    CPartialFileName m_working;
    std::string m_error;
};

}  // namespace

std::string QrDaoCannotOpenText(const std::string& programPath) {
    COrvIPComClient client;
    if (!programPath.empty()) client.SetProgramPath(programPath);
    return COrvIPComClient::CannotOpenText(client.ProgramPath());
}

std::string QrDaoWrongVersionText(const std::string& programPath) {
    COrvIPComClient client;
    if (!programPath.empty()) client.SetProgramPath(programPath);
    return COrvIPComClient::WrongVersionText(client.ProgramPath());
}

std::unique_ptr<IOutputTableClient> QrMakeTabrixOutputClient(const std::string& programPath) {
    return std::make_unique<CQrTabrixOutputClient>(programPath);
}

QrOutputClientFactory QrTabrixOutputClientFactory(const std::string& programPath) {
    return [programPath] { return QrMakeTabrixOutputClient(programPath); };
}
