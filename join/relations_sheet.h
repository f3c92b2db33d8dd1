// The "Database Relationships" sheet's logic without windows: the Text View's lists and join commands over
// the join model, the question of the "Tables" dialog before joined tables leave the choice, and the
// sheet's OK test. The windows (inputui/ui/database_relationships_sheet.h) show what these return.
//
// Threading: interface thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "join/relations_designer.h"

// The Text View's state: its own join index over the model (which each command changes at once).
class CQrRelationsTextView {
public:
    explicit CQrRelationsTextView(CSqlRelatedTableList& model) : m_model(model) {}

    // The page index rebuilt from the model (the page becoming active).
    void Reset();
    // The joins list: the page index's entries, then every join of the model the index does not hold
    // (in either direction), appended to the index as well.
    std::vector<std::string> FillJoins();
    const CRelationsIndexList& Index() const { return m_index; }

    std::vector<std::string> PrimaryTables() const;
    // The primary table's fields but the floating-point ones (mapped types 6, 7 and 8).
    std::vector<std::string> PrimaryFields(const std::string& primaryTable) const;
    // Every other table but those a field of the primary table already has a partner in; `keep` stays
    // listed even then (the selected join's own related table).
    std::vector<std::string> RelatedTables(const std::string& primaryTable,
                                           const std::string& keep = {}) const;
    // The related table's fields the join table allows with the primary field's type first.
    std::vector<std::string> RelatedFields(const std::string& primaryTable, const std::string& primaryField,
                                           const std::string& relatedTable) const;

    // Whether "&Add Join" (and "&Change") may act on the four names: all named in the model, and the page
    // index joins the two tables in neither direction.
    bool CanAdd(const std::string& pt, const std::string& pf, const std::string& rt,
                const std::string& rf) const;
    // Appends the join to the page index and the related field to the primary field's partners.
    bool AddJoin(const std::string& pt, const std::string& pf, const std::string& rt, const std::string& rf);
    // Replaces the join at `selected` (an entry of the page index) by the four names' join.
    bool ChangeJoin(int selected, const std::string& pt, const std::string& pf, const std::string& rt,
                    const std::string& rf);
    // Deletes the joins at the positions (any order), from the last to the first.
    void DeleteJoins(std::vector<int> selected);
    // The model's detection; the joins list then refilled by the caller.
    void AutoDetect() { m_model.AutoDetectRelations(); }
    // The "Tables" dialog's choice: the model keeps the named tables, the page index is rebuilt.
    bool SetTables(const std::vector<std::string>& names);

private:
    CSqlRelatedField* Field(const std::string& table, const std::string& field) const;
    static void RemoveFirstPartner(CSqlRelatedField& primary, const CSqlRelatedField* related);

    CSqlRelatedTableList& m_model;
    CRelationsIndexList m_index;
};

// Whether the "Tables" dialog's OK must ask before joins are lost: a table left out that is the primary
// side of a join, or a join of a chosen table whose related table is left out (names compared exactly).
bool QrTablesChoiceDropsJoins(const CSqlRelatedTableList& model, const std::vector<std::string>& notChosen,
                              const std::vector<std::string>& chosen);

// The sheet's OK: true when the model joins every chosen table, or `confirm` (the question about
// unjoined tables) answers yes.
bool QrRelationsSheetMayClose(const CSqlRelatedTableList& model, const std::function<bool()>& confirm);

// Profile section and entry of the sheet's last tab.
inline constexpr const char* kQrRelationsSection = "Relations";
inline constexpr const char* kQrRelationsPageEntry = "Page";

// The message of the first table or field name the model's SELECT text cannot hold (its quoting refuses
// it); empty when every name can be used. Asked only where the model's quoting is known (the Access kind,
// or quotes set by a connection): without quotes every name outside the plain characters is refused.
std::string QrRefusedNameMessage(const CSqlRelatedTableList& model);
