// The state behind the login dialogs of the database sources: the server (or data source, or database)
// text, the user name, the password, the "Trusted Connection" box and the "Open by" choice between two
// ways of reaching the source, with the rules that enable "&Connect".
//
// - CQrLoginState: the base (a server login): "&Connect" needs a server text.
// - CQrDaoLoginState: the password of an Access file; the combo shows the file's name only, in lower
//   case; the "Open by" choice is remembered in "DAOLogIn" / "OPENTYPE".
// - CQrOdbcLoginState: one data source of the ODBC entry; a remembered source that is no longer listed
//   is forgotten; "Open by" and the source are remembered in "OdbcLogIn" / "OPENTYPE" and "SRV".
//
// The password stays in memory: no state ever writes it to the profile.
//
// Plain values: one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Profile;

// String ids of the "Open by" texts: the caption and two choices separated by line breaks.
inline constexpr uint32_t kQrOpenBySqlServer = 64119;
inline constexpr uint32_t kQrOpenByOdbc = 64121;
inline constexpr uint32_t kQrOpenByAccess = 64122;

// A text split at its line breaks ("\r\n" or "\n"); a trailing break gives no empty last part.
std::vector<std::string> QrSplitLines(const std::string& text);

// What the Access login shows of a database path: the text after its last "/" or "\", in lower case
// (the whole path when it has neither).
std::string QrAccessLoginFileName(const std::string& path);

class CQrLoginState {
public:
    explicit CQrLoginState(int openBy = -1, uint32_t openByText = kQrOpenBySqlServer)
        : openBy(openBy), openByText(openByText) {}
    virtual ~CQrLoginState() = default;

    // "&Connect" may be pressed.
    virtual bool CanConnect() const { return !server.empty(); }
    // The user name and password may be edited (not with a trusted connection).
    bool UserEditable() const { return !trusted; }
    // The "Open by" choice is offered.
    bool OpenByOffered() const { return openBy >= 0; }
    // The caption and the two choices of openByText.
    std::vector<std::string> OpenByParts() const;

    bool trusted = false;
    std::string userName;
    std::string password;
    std::string server;
    std::string database;
    int openBy;  // the chosen index; negative: not offered
    uint32_t openByText;
};

class CQrDaoLoginState : public CQrLoginState {
public:
    // path: the database file whose password is asked.
    explicit CQrDaoLoginState(std::string path = {});

    // "Open by" from the profile (before the dialog shows) and back (after OK).
    void Load(const Profile& profile);
    void Save(Profile& profile) const;
    // The source type the choice binds: 6 (the table server) for "Microsoft DAO", else 12 (the provider
    // layer).
    int SourceType() const { return openBy == 1 ? 6 : 12; }

    bool passwordEnabled = true;
};

class CQrOdbcLoginState : public CQrLoginState {
public:
    // sources: the names the ODBC entry offers.
    explicit CQrOdbcLoginState(std::vector<std::string> sources = {});

    // "Open by" and the remembered source from the profile; a source that is not listed is forgotten.
    void Load(const Profile& profile);
    // "Open by" and the source text (never the password).
    void Save(Profile& profile) const;

    // Empty source with "ODBC Driver Manager": the driver manager asks; otherwise exactly one of the
    // listed sources.
    bool CanConnect() const override;
    // The index of the server text among the sources; -1 when it is not exactly one of them.
    int SourceIndex() const;
    // The source type the choice binds: 5 (direct ODBC) for "ODBC Driver Manager", else 12 (the provider
    // layer over ODBC).
    int SourceType() const { return openBy == 1 ? 5 : 12; }

    const std::vector<std::string>& Sources() const { return m_sources; }
    void SetSources(std::vector<std::string> sources) { m_sources = std::move(sources); }

private:
    std::vector<std::string> m_sources;
};
