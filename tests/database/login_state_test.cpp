// The rules of the login dialogs: when "&Connect" is enabled, what the Access login shows of a path, the
// "Open by" texts, the source type a choice binds, and what the logins remember in the profile.
#include "database/login_state.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "common/profile.h"

namespace {

// A profile that records every value written.
class RecordingProfile : public CMemoryProfile {
public:
    std::map<std::string, std::string> written;

protected:
    bool Write(std::string_view section, std::string_view key, std::string_view value) override {
        written[std::string(section) + "/" + std::string(key)] = std::string(value);
        return CMemoryProfile::Write(section, key, value);
    }
};

TEST(LoginState, OdbcConnectNeedsAListedSourceOrTheDriverManager) {
    struct Case {
        std::string server;
        int openBy;
        bool enabled;
    } cases[] = {
        {"", 1, true},                          // the driver manager will ask
        {"", 0, false},                         // the provider layer needs a source
        {"lite", 0, true},                      // a listed source, either way
        {"lite", 1, true}, {"Lite", 1, false},  // not exactly a listed source
        {"lit", 0, false}, {"lite ", 1, false}, {"people", 0, true},
    };
    for (const Case& c : cases) {
        CQrOdbcLoginState state({"SQLite3", "people", "lite"});
        state.server = c.server;
        state.openBy = c.openBy;
        EXPECT_EQ(state.CanConnect(), c.enabled) << "'" << c.server << "' open by " << c.openBy;
    }
}

TEST(LoginState, BaseAndAccessLoginNeedAServerText) {
    CQrLoginState base(0);
    EXPECT_FALSE(base.CanConnect());
    base.server = "srv";
    EXPECT_TRUE(base.CanConnect());
    EXPECT_TRUE(base.UserEditable());
    base.trusted = true;
    EXPECT_FALSE(base.UserEditable());

    CQrDaoLoginState dao("/data/Sales.MDB");
    CMemoryProfile profile;
    dao.Load(profile);
    EXPECT_EQ(dao.server, "sales.mdb");
    EXPECT_TRUE(dao.CanConnect());
    EXPECT_EQ(dao.database, "/data/Sales.MDB");
}

TEST(LoginState, AccessLoginShowsTheFileNameInLowerCase) {
    const std::pair<std::string, std::string> cases[] = {
        {"/data/Sales.MDB", "sales.mdb"},
        {"C:\\Data\\Sales.MDB", "sales.mdb"},
        {"Sales.MDB", "sales.mdb"},
        {"/mixed\\Path/To\\NWind.Accdb", "nwind.accdb"},
        {"/data/", ""},
        {"", ""},
    };
    for (const auto& [path, shown] : cases) EXPECT_EQ(QrAccessLoginFileName(path), shown) << path;
}

TEST(LoginState, OpenByTextsSplitIntoCaptionAndTwoChoices) {
    const std::pair<uint32_t, std::vector<std::string>> cases[] = {
        {kQrOpenBySqlServer, {"Op&en by:", "OLE DB Provider for SQL Server", "SQL Server Client Library"}},
        {kQrOpenByOdbc, {"Op&en by:", "OLE DB Provider for ODBC Drivers", "ODBC Driver Manager"}},
        {kQrOpenByAccess, {"Op&en by:", "OLE DB Provider for MS Access", "Microsoft DAO"}},
    };
    for (const auto& [id, parts] : cases) EXPECT_EQ(CQrLoginState(0, id).OpenByParts(), parts) << id;
    EXPECT_EQ(QrSplitLines("a\r\nb\nc\n"), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(LoginState, ChoicesBindTheirSourceTypes) {
    CQrOdbcLoginState odbc;
    odbc.openBy = 1;
    EXPECT_EQ(odbc.SourceType(), 5);
    odbc.openBy = 0;
    EXPECT_EQ(odbc.SourceType(), 12);
    CQrDaoLoginState dao;
    dao.openBy = 1;
    EXPECT_EQ(dao.SourceType(), 6);
    dao.openBy = 0;
    EXPECT_EQ(dao.SourceType(), 12);
}

TEST(LoginState, ProfileRemembersChoiceAndSourceButNeverThePassword) {
    RecordingProfile profile;
    CQrOdbcLoginState odbc({"people", "lite"});
    odbc.Load(profile);
    EXPECT_EQ(odbc.openBy, 0);
    EXPECT_EQ(odbc.server, "");
    odbc.openBy = 1;
    odbc.server = "lite";
    odbc.password = "se;cr}et";
    odbc.Save(profile);

    CQrOdbcLoginState again({"people", "lite"});
    again.Load(profile);
    EXPECT_EQ(again.openBy, 1);
    EXPECT_EQ(again.server, "lite");
    EXPECT_EQ(again.SourceIndex(), 1);

    // A remembered source that is gone leaves the combo empty.
    CQrOdbcLoginState gone({"people"});
    gone.Load(profile);
    EXPECT_EQ(gone.server, "");

    CQrDaoLoginState dao("/x/A.mdb");
    dao.Load(profile);
    dao.openBy = 1;
    dao.password = "se;cr}et";
    dao.Save(profile);
    CQrDaoLoginState daoAgain("/x/A.mdb");
    daoAgain.Load(profile);
    EXPECT_EQ(daoAgain.openBy, 1);

    EXPECT_EQ(profile.written,
              (std::map<std::string, std::string>{
                  {"OdbcLogIn/OPENTYPE", "1"}, {"OdbcLogIn/SRV", "lite"}, {"DAOLogIn/OPENTYPE", "1"}}));

    // A stored choice out of range reads as the first choice.
    profile.WriteProfileInt("DAOLogIn", "OPENTYPE", 7);
    daoAgain.Load(profile);
    EXPECT_EQ(daoAgain.openBy, 0);
}

}  // namespace
