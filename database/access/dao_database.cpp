#include "database/access/dao_database.h"

#include <sys/stat.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "common/stringtable.h"
#include "common/utf8.h"
#include "database/access/dao_related_tables.h"
#include "database/database_services.h"
#include "database/jet/jet_bridge.h"
#include "input/field_list.h"

namespace {

// ---- header page -----------------------------------------------------------------------------------------

// The header page from offset 0x18 on is RC4-encrypted with this fixed key.
constexpr std::array<uint8_t, 4> kHeaderKey = {0xC7, 0xDA, 0x39, 0x6B};
constexpr size_t kHeaderStart = 0x18;
constexpr size_t kVersionOffset = 0x14;
constexpr size_t kPasswordOffset = 0x42;
constexpr size_t kCreationDateOffset = 0x72;
constexpr size_t kHeaderBytes = 0x80;  // decrypted from kHeaderStart: enough for the fields above

std::vector<uint8_t> Rc4KeyStream(size_t length) {
    std::array<uint8_t, 256> s{};
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<uint8_t>(i);
    uint8_t j = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        j = static_cast<uint8_t>(j + s[i] + kHeaderKey[i % kHeaderKey.size()]);
        std::swap(s[i], s[j]);
    }
    std::vector<uint8_t> out(length);
    uint8_t a = 0, b = 0;
    for (size_t k = 0; k < length; ++k) {
        a = static_cast<uint8_t>(a + 1);
        b = static_cast<uint8_t>(b + s[a]);
        std::swap(s[a], s[b]);
        out[k] = s[static_cast<uint8_t>(s[a] + s[b])];
    }
    return out;
}

std::mutex g_mutex;
std::string g_lastConnect;

CQrDaoPasswordCheck& PasswordCheck(const QrServices* services) {
    static CQrDaoPasswordCheck headerCheck;
    CQrDaoPasswordCheck* check =
        services ? QrDatabaseServices::Of(*services).daoPasswordCheck.Get() : nullptr;
    return check ? *check : headerCheck;
}

CDaoException FromJetError(const jet::JetError& e, long scode) {
    return CDaoException(e.what(), scode);
}

}  // namespace

bool QrReadJetHeaderPassword(const std::string& path, std::string& password) {
    password.clear();
    // Only a regular file is read: a pipe would wait for a writer.
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
    std::ifstream in(path, std::ios::binary);
    std::array<uint8_t, kHeaderStart + kHeaderBytes> page{};
    if (!in.read(reinterpret_cast<char*>(page.data()), page.size())) return false;
    static constexpr char kJet[] = "Standard Jet DB";
    static constexpr char kAce[] = "Standard ACE DB";
    if (std::memcmp(page.data() + 4, kJet, sizeof kJet - 1) != 0 &&
        std::memcmp(page.data() + 4, kAce, sizeof kAce - 1) != 0)
        return false;
    const std::vector<uint8_t> stream = Rc4KeyStream(kHeaderBytes);
    for (size_t k = 0; k < kHeaderBytes; ++k) page[kHeaderStart + k] ^= stream[k];
    if (page[kVersionOffset] == 0) {
        // Jet 3: up to 20 single-byte characters (Windows-1252; Latin-1 stands in), ended by a zero byte.
        for (size_t i = 0; i < 20; ++i) {
            const uint8_t c = page[kPasswordOffset + i];
            if (c == 0) break;
            AppendUtf8(password, c);
        }
        return true;
    }
    // Jet 4 and later: 20 UCS-2 characters, each 4-byte group also masked with the creation date's day
    // number (a 32-bit integer).
    double created = 0;
    std::memcpy(&created, page.data() + kCreationDateOffset, sizeof created);
    const int32_t day =
        std::isfinite(created) && std::fabs(created) < 2e9 ? static_cast<int32_t>(created) : 0;
    uint8_t dayBytes[4];
    std::memcpy(dayBytes, &day, sizeof dayBytes);
    for (size_t i = 0; i < 40; ++i) page[kPasswordOffset + i] ^= dayBytes[i % 4];
    for (size_t i = 0; i < 20; ++i) {
        const uint32_t c = page[kPasswordOffset + 2 * i] | (uint32_t(page[kPasswordOffset + 2 * i + 1]) << 8);
        if (c == 0) break;
        AppendUtf8(password, c);
    }
    return true;
}

bool CQrDaoPasswordCheck::IsPasswordAccepted(const std::string& path, const std::string& password) {
    std::string stored;
    if (!QrReadJetHeaderPassword(path, stored)) return password.empty();
    return stored == password;
}

bool QrIsDaoPasswordAccepted(const QrServices* services, const std::string& path,
                             const std::string& password) {
    return PasswordCheck(services).IsPasswordAccepted(path, password);
}

std::string QrGetLastDaoConnect() {
    std::lock_guard lock(g_mutex);
    return g_lastConnect;
}

void QrSetLastDaoConnect(const std::string& connect) {
    std::lock_guard lock(g_mutex);
    g_lastConnect = connect;
}

std::string QrDaoConnectPassword(const std::string& connect) {
    const size_t at = connect.find(";pwd=");
    return at == std::string::npos ? std::string() : connect.substr(at + 5);
}

// ---- column kinds ----------------------------------------------------------------------------------------

int QrDaoFieldKind(int daoType) {
    switch (daoType) {
        case jet::kDaoBoolean:
            return 0;
        case jet::kDaoByte:
        case jet::kDaoInteger:
        case jet::kDaoLong:
        case jet::kDaoCurrency:
        case jet::kDaoSingle:
        case jet::kDaoDouble:
        case jet::kDaoDecimal:
            return 1;
        case jet::kDaoText:
            return 2;
        case jet::kDaoDate:
            return 3;
        default:
            return 4;
    }
}

int16_t QrDaoTypeToSqlType(int daoType) {
    switch (daoType) {
        case jet::kDaoBoolean:
            return -7;
        case jet::kDaoByte:
            return -6;
        case jet::kDaoInteger:
            return 5;
        case jet::kDaoLong:
            return 4;
        case jet::kDaoCurrency:
            return 3;
        case jet::kDaoSingle:
            return 6;
        case jet::kDaoDouble:
            return 8;
        case jet::kDaoDate:
            return 9;
        case jet::kDaoText:
            return 1;
        case jet::kDaoLongBinary:
        case jet::kDaoGuid:
            return -4;
        case jet::kDaoMemo:
            return -1;
        case jet::kDaoDecimal:
            return 2;
        default:
            return 0;
    }
}

bool QrIsReadableSqlType(int sqlType) {
    switch (sqlType) {
        case 1:
        case 12:
        case -8:
        case -9:
        case -10:
        case 3:
        case 2:
        case -7:
        case 4:
        case 5:
        case -6:
        case -2:
        case -3:
        case 7:
        case 8:
        case 6:
        case 9:
        case 10:
        case 11:
            return true;
        default:
            return false;
    }
}

// ---- COrvDaoDatabase -------------------------------------------------------------------------------------

COrvDaoDatabase::COrvDaoDatabase(COdbcFieldList* fieldList, CSqlRelatedTableList* relatedTables,
                                 const QrServices* services)
    : m_pFieldList(fieldList), m_pRelatedTables(relatedTables), m_pServices(services) {}

COrvDaoDatabase::~COrvDaoDatabase() {
    Close();
}

void COrvDaoDatabase::Open(const std::string& path, bool /*exclusive*/, bool /*readOnly*/,
                           const std::string& connect) {
    Close();
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        throw CDaoException("Could not find file '" + path + "'.", kDaoErrorFileNotFound);
    std::unique_ptr<jet::JetDatabase> database;
    try {
        database = std::make_unique<jet::JetDatabase>(path);
    } catch (const jet::JetFileError& e) {
        throw CDaoException(e.what(), kDaoErrorCannotOpenFile);
    } catch (const jet::JetError& e) {
        // A damaged file, another kind of file, or an encrypted (password-protected) .accdb.
        throw CDaoException("Unrecognized database format '" + path + "'. " + e.what(),
                            kDaoErrorUnrecognizedFile);
    }
    if (!connect.empty()) QrSetLastDaoConnect(connect);
    std::string accepted = connect;
    CQrDaoPasswordCheck& check = PasswordCheck(m_pServices);
    if (!check.IsPasswordAccepted(path, QrDaoConnectPassword(connect))) {
        // The engine's refusal; the user is asked once, as a wrong password entered there fails the open.
        CQrDaoLogin* login = m_pServices ? QrDatabaseServices::Of(*m_pServices).daoLogin.Get() : nullptr;
        if (!connect.empty() || !login)
            throw CDaoException("Not a valid password.", kDaoErrorInvalidPassword);
        std::string password;
        if (!login->AskPassword(path, password)) throw CUserException();
        if (!check.IsPasswordAccepted(path, password))
            throw CDaoException("Not a valid password.", kDaoErrorInvalidPassword);
        accepted = ";pwd=" + password;
        QrSetLastDaoConnect(accepted);
    }
    m_database = std::move(database);
    m_strName = path;
    m_strConnect = accepted;
}

void COrvDaoDatabase::OpenForJoinModel() {
    if (!m_pRelatedTables) return;
    Open(m_pRelatedTables->m_strSourceName, false, true, m_pRelatedTables->GetSourceString());
}

bool COrvDaoDatabase::BuildFieldList() {
    if (!m_pFieldList || !m_pRelatedTables) return false;
    return m_pFieldList->BuildFromSource(*m_pRelatedTables);
}

void COrvDaoDatabase::Close() {
    m_database.reset();
}

std::vector<std::string> COrvDaoDatabase::GetTableNames() const {
    std::vector<std::string> names;
    if (m_database)
        for (const jet::JetCatalogEntry& e : m_database->Tables()) names.push_back(e.name);
    return names;
}

std::vector<std::string> COrvDaoDatabase::GetQueryNames() const {
    std::vector<std::string> names;
    if (m_database)
        for (const jet::JetCatalogEntry& e : m_database->Queries()) names.push_back(e.name);
    return names;
}

bool COrvDaoDatabase::IsQuery(const std::string& name) const {
    return m_database && m_database->HasQuery(name);
}

bool COrvDaoDatabase::IsTable(const std::string& name) const {
    return m_database && m_database->HasTable(name);
}

std::vector<jet::JetColumn> COrvDaoDatabase::GetTableColumns(const std::string& name) {
    if (!m_database) throw CDaoException("The database is not open.", kDaoErrorNoObject);
    try {
        return m_database->OpenTable(name)->Columns();
    } catch (const jet::JetError& e) {
        throw FromJetError(e, kDaoErrorNoObject);
    }
}

void COrvDaoDatabase::OpenRecordsetOnce(const std::string& source) {
    if (!m_database) throw CDaoException("The database is not open.", kDaoErrorNoObject);
    try {
        if (jet::IsSelectStatement(source)) {
            jet::JetSqlResult result(*m_database, source);
            return;
        }
        if (!m_database->HasTable(source) && m_database->HasQuery(source))
            throw CDaoException("The saved query '" + source +
                                    "' cannot be read: its SQL cannot be rebuilt from the database file. "
                                    "Choose its tables, or write its SELECT statement.",
                                kDaoErrorNoObject);
        m_database->OpenTable(source);
    } catch (const jet::JetError& e) {
        throw FromJetError(e, kDaoErrorNoObject);
    }
}

// ---- COrvDaoSourcesInput ---------------------------------------------------------------------------------

COrvDaoSourcesInput::COrvDaoSourcesInput(std::vector<std::string> paths)
    : m_paths(std::move(paths)), m_bListedItself(m_paths.empty()) {}

COrvDaoSourcesInput::~COrvDaoSourcesInput() = default;

void COrvDaoSourcesInput::SetServices(const QrServices* services) {
    m_pServices = services;
    m_database.SetServices(services);
}

std::string COrvDaoSourcesInput::GetDialogTitle() const {
    return QrLoadString(kTitleId);
}

void COrvDaoSourcesInput::SelectDatabase(int source) {
    if (source == m_nCurrentSource) return;
    if (source < 0 || source >= GetSourceCount())
        throw CDaoException("There is no such database.", kDaoErrorFileNotFound);
    m_tableNames.clear();
    m_queryNames.clear();
    m_database.Close();
    m_nCurrentSource = -1;
    m_database.Open(m_paths[static_cast<size_t>(source)], false, true, std::string());
    m_strConnect = m_database.GetConnect();
    m_tableNames = m_database.GetTableNames();
    m_queryNames = m_database.GetQueryNames();
    m_nCurrentSource = source;
}

std::vector<std::string> COrvDaoSourcesInput::GetTables(int source) {
    SelectDatabase(source);
    return m_tableNames;
}

std::vector<std::string> COrvDaoSourcesInput::GetQueries(int source) {
    SelectDatabase(source);
    return m_queryNames;
}

std::vector<QrDaoFieldDescription> COrvDaoSourcesInput::GetTableFields(int source, int table) {
    SelectDatabase(source);
    std::vector<QrDaoFieldDescription> out;
    if (table < 0 || table >= static_cast<int>(m_tableNames.size())) return out;
    for (const jet::JetColumn& c : m_database.GetTableColumns(m_tableNames[static_cast<size_t>(table)]))
        out.push_back({c.name, QrDaoFieldKind(c.daoType)});
    return out;
}

std::vector<QrDaoFieldDescription> COrvDaoSourcesInput::GetQueryFields(int source, int /*query*/) {
    SelectDatabase(source);
    return {};
}

void COrvDaoSourcesInput::RefreshSources() {
    m_nCurrentSource = -1;
    m_database.Close();
    if (!m_paths.empty()) SelectDatabase(0);
}

std::unique_ptr<CDaoRelatedTableList> COrvDaoSourcesInput::CreateRelatedTableList(
    const std::string& path, const std::vector<std::string>& tables) {
    // The list opens its own database with the entry's connect text (the password is not asked again).
    auto list = std::make_unique<CDaoRelatedTableList>(path, tables, m_strConnect, m_pServices);
    return list;
}
