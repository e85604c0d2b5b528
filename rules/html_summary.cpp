// The HTML summaries of actions and rules.
#include <string>
#include <vector>

#include "rules/action_rule.h"
#include "rules/smart_action.h"

namespace kalvex {

namespace {

std::string CustomLink(int code, const std::string& label) {
  return "<a href=\"" + std::to_string(code) + "\" class=\"CUSTOM\">" + label + "</a>";
}

// A path without a slash gives npos, and npos + 1 wraps to 0, so the whole path is kept: "a.wav"
// stays "a.wav" and "/usr/share/a.wav" gives "a.wav".
std::string FileNamePart(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// Joins the names of the set bits in list order with " oder " between them: bits 3 with names for
// 1 and 2 give both names, and bits not listed are ignored.
std::string JoinedBits(int bits, const std::vector<std::pair<int, std::string>>& names) {
  std::string out;
  for (const auto& [bit, name] : names) {
    if ((bits & bit) == 0) continue;
    if (!out.empty()) out += " oder ";
    out += "<b>" + name + "</b>";
  }
  return out;
}

}  // namespace

std::string TSmartAction::HTMLString() const {
  const int code = FActionType;
  // An action with no parameter, except the two kinds that need none, shows only its name as a
  // link and not in bold.
  if (FParam.empty() && code != sa_showwarning && code != sa_shutdown) {
    return "<a href=\"" + std::to_string(code) + "\" class=\"CUSTOM\">" + FName + "</a>";
  }
  switch (code) {
    case sa_showwarning:
      return "<b>" + CustomLink(code, "Show warning") + "</b>";
    case sa_playsound:
      return "<b>" + CustomLink(code, FileNamePart(FParam) + " abspielen") + "</b>";
    case sa_launchurl:
      return "<b>" + CustomLink(code, "Launch URL") + "</b>";
    case sa_launchprogram:
      return "<b>" + CustomLink(code, "Launch " + FileNamePart(FParam)) + "</b>";
    case sa_sendemail:
      return "<b>" + CustomLink(code, "Send Mail") + "</b>";
    case sa_shutdown:
      // Shutdown has no parameter to edit, so it is shown without a link.
      return "<b>Shutdown computer</b>";
    default:
      return "";
  }
}

std::string TActionRule::HTMLString() const {
  // A value of 0 shows a link with an empty target in place of the names.
  const std::string thresholds =
      FThresholds == 0 ? "<a href=\"\">Schwellentyp</a>"
                       : JoinedBits(FThresholds, {{1, "Warnschwelle"}, {2, "kritischer Bereich"}});
  const std::string figures =
      FCategories == 0
          ? "<a href=\"\">Parametertyp</a> "
          : JoinedBits(FCategories, {{1, "Zustand"}, {2, "Leistung"}, {4, "Temperatur"}});
  // Only whether the key list is empty is shown, not the keys themselves.
  const std::string drives = FDevices.empty() ? "<b>beliebigem Datenträger</b>"
                                              : "<b>einem der ausgewählten Datenträgern</b>";
  std::string actions;
  for (const auto& action : FActions) {
    // Each active action's line ends with a break and a tab; inactive actions are left out.
    if (action->Active()) actions += action->HTMLString() + "<br>\t";
  }
  return "Wenn \t" + thresholds + " für<br>\t" + figures + " von<br>\t" + drives +
         " erreicht,<br><br>dann \t" + actions;
}

}  // namespace kalvex
