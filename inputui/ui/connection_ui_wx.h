// The windows the database sources ask through: the "Select Database" / "Select Workbook" file dialogs
// and the server login of the ODBC entry, its data-source dialog, the password login of an Access file and
// the Data Link dialog of the provider layer. The application installs one CWxConnectionUi for the Access
// login, the ODBC sources' login and the Data Link prompt, and hands it to the ODBC entries it makes.
//
// Interface thread, except AskPassword and AskLogin, which may be called from any thread (they show their
// dialog on the interface thread and wait).
#pragma once

#include <wx/dialog.h>

#include <functional>
#include <string>

#include "common/ui/ui_services.h"
#include "database/access/dao_database.h"
#include "database/odbc/odbc_chooser.h"
#include "database/oledb/data_link.h"

class QrServices;

class wxWindow;

class CWxConnectionUi : public COdbcChooserUi, public CQrDaoLogin, public CQrDataLinkPrompt {
public:
    explicit CWxConnectionUi(wxWindow* parent = nullptr) : m_parent(parent) {}

    bool ChooseFile(const std::string& title, const std::string& filter, const std::string& pattern,
                    std::string& path) override;
    bool AskLogin(const std::string& driver, Login& login) override;
    bool ManageDataSources() override;
    bool AskPassword(const std::string& path, std::string& password) override;
    bool PromptDataSource(std::string& initString) override;

    // Runs every dialog of this interface: the services' runner (QrServices::connectionDialog), else
    // ShowModal.
    static QrDialogRunner DialogRunner();
    // Picks an existing file (title, wx filter, start folder; empty when cancelled): the services' picker
    // (QrServices::connectionFile), else a file dialog.
    static QrFilePicker FilePicker();

private:
    wxWindow* Parent() const;
    wxWindow* m_parent;
};

// The wx filter of a filter text as the ODBC entry writes it ("text|pattern||"): the trailing "||" goes,
// and so do blanks after the ";" between patterns.
std::string QrWxFileFilter(const std::string& filter);

// The ODBC login over an entry: true after "&Connect", with the source type the "Open by" choice binds
// (5 direct ODBC, 12 the provider layer).
bool QrRunOdbcLogin(COrvODBCSourcesInput& entry, wxWindow* parent, int& sourceType);
