// Shown instead of an empty window when the program did not answer at start.
import { programLogFile } from "../backend/logFile";
import { preferredInterfaceLanguage } from "../texts/preferredLanguage";
import { startFailure } from "../texts/startFailure";

export function StartFailure() {
  const language = preferredInterfaceLanguage(navigator.languages?.length ? navigator.languages : [navigator.language]);
  return (
    <p role="alert" lang={language} className="m-6 text-sm text-fg-muted select-text">
      {startFailure[language](programLogFile())}
    </p>
  );
}
