import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./theme.css";
import { App } from "./App";
import { backend } from "./backend";
import { installLogForwarding } from "./logging/forward";
import { followColorScheme } from "./root/appearance";
import { limitContextMenu } from "./root/contextMenu";
import { exposeStoresForTests } from "./testHooks";

// Before anything is drawn: errors from here on reach the program's log.
installLogForwarding((level, message) => backend.writeLog(level, message));
followColorScheme();
limitContextMenu();
exposeStoresForTests();

const root = document.getElementById("root");
if (root) {
  createRoot(root).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
}
