// Compare Rules: how alike two data files are, told by the one-condition if-then rules found in each.
//
// While the application compares, the search makes no conjunctions, so each file's if-then container
// holds single-field rules and rules with one If condition. QrCompareWithContainer matches every rule of
// one container against the rules of the other and clears the valid flag of each rule that found a
// counterpart; the rules that keep it are those without one, which the compare windows count
// (CQrQualityLawContainer::GetValidRuleCount) and show.
//
// Two conditions are similar when both are always-true, or when they are on the same field and either
// name the same categorical value text (byte-wise, so letter case counts), or have numeric ranges that
// overlap once each bound is widened outwards by a tenth of its own magnitude. A numeric condition's range
// is the range of values the rule observed (its value-range entry).
//
// Threading: one thread; the other container is only read.
#pragma once

#include <string>

class CQrCondition;
class CQrField;
class CQrQualityLaw;
class CQrQualityLawContainer;

// The container's base pruning hook, then every valid rule A of `container` against every valid rule B of
// `other` until A's valid flag is cleared. Answers 1 (0 when the hook fails).
int QrCompareWithContainer(CQrQualityLawContainer& container, const CQrQualityLawContainer& other);
// Clears A's valid flag when B is its counterpart (the same or the converse rule); a rule of A with a
// conjunction in its If or Then part takes no part and loses its valid flag at once. Always 1.
int QrCompareRulePair(CQrQualityLaw* a, const CQrQualityLaw* b);
// 1 when condition a of rule A (its value-range entry entryA) and condition b of rule B are similar.
int CompareRuleConditions(const CQrQualityLaw& ruleA, const CQrCondition& a, int entryA,
                          const CQrQualityLaw& ruleB, const CQrCondition& b, int entryB);
// A numeric condition: the rule's observed range at value-range entry `entry`, answer 1. A categorical
// one: the text of its value, answer 0. A conjunction: 0 with nothing given.
int GetConditionRange(const CQrQualityLaw& rule, const CQrCondition& condition, int entry, double& low,
                      double& high, std::string& text);
// Whether two ranges overlap after each bound is widened outwards by a tenth of its magnitude.
bool QrRangesSimilar(double low1, double high1, double low2, double high2);
// The value code of the rule's Then condition when it is on the field, else of its If condition when
// that is on the field; -1 otherwise (also for no rule).
int GetRuleValueOfField(const CQrQualityLaw* rule, const CQrField* field);
