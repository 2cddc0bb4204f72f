// Finds a newer version, remembers one put off, and installs it, or, where
// the app cannot replace itself, sends the user to the website for it.
import { create } from "zustand";
import { backend, toCommandError, type CommandError } from "../backend";
import type { UpdateInfo, UpdateProgress } from "../backend/types";
import { errorLogText } from "../texts/errorText";
import { textsFor } from "../texts/useTexts";
import { websitePage } from "../settings/website";
import { useAppStore } from "./app";
import { isPutOff, readPutOff, rememberPutOff } from "./updateLater";

export const CHECK_DELAY = 5_000;
export const CHECK_INTERVAL = 6 * 60 * 60 * 1000;

export type UpdatePhase =
  | { kind: "idle" }
  | { kind: "checking" }
  | { kind: "installing"; progress: UpdateProgress | null }
  | { kind: "failed"; error: CommandError }
  // The new version is in place but could not be started: nothing is left
  // to install or check until the app starts again.
  | { kind: "restartFailed"; error: CommandError };

export interface UpdateState {
  available: UpdateInfo | null;
  promptOpen: boolean;
  phase: UpdatePhase;
  upToDate: boolean;
}

export interface UpdateActions {
  check(manual: boolean): Promise<void>;
  install(): Promise<void>;
  later(): void;
  // Closes the dialog: "Later" where that applies, else just closed.
  dismiss(): void;
  // Opens the website, where a release the app cannot install itself is.
  openWebsite(): Promise<void>;
  showPrompt(): void;
}

export type UpdateStore = UpdateState & UpdateActions;

export const initialUpdateState: UpdateState = {
  available: null,
  promptOpen: false,
  phase: { kind: "idle" },
  upToDate: false,
};

// The update to offer: none once its version is in place and only the
// restart failed, until the app starts again.
export function offeredUpdate(state: Pick<UpdateState, "available" | "phase">): UpdateInfo | null {
  return state.phase.kind === "restartFailed" ? null : state.available;
}

export const useUpdateStore = create<UpdateStore>()((set, get) => ({
  ...initialUpdateState,

  async check(manual) {
    const { kind } = get().phase;
    if (kind === "checking" || kind === "installing" || kind === "restartFailed") return;
    set({ phase: { kind: "checking" }, upToDate: false });
    let found: UpdateInfo | null;
    try {
      found = await backend.checkForUpdate(useAppStore.getState().interfaceLanguage);
    } catch (error) {
      const failure = toCommandError(error);
      // A build without updates has said so in the program's log already.
      if (!manual && failure.code !== "updates_unavailable")
        console.warn("Could not check for updates:", errorLogText(textsFor("en"), failure));
      // An install started meanwhile keeps its phase.
      if (get().phase.kind === "checking") set({ phase: manual ? { kind: "failed", error: failure } : { kind: "idle" } });
      return;
    }
    const opens =
      found !== null && (manual || found.mandatory || !isPutOff(readPutOff(), found.version, Date.now()));
    // A check opens the dialog but never closes it.
    set((state) => ({
      available: found,
      phase: state.phase.kind === "checking" ? { kind: "idle" } : state.phase,
      upToDate: manual && found === null,
      promptOpen: state.promptOpen || opens,
    }));
  },

  async install() {
    set({ phase: { kind: "installing", progress: null } });
    try {
      await backend.installUpdate((progress) => {
        if (get().phase.kind === "installing") set({ phase: { kind: "installing", progress } });
      });
      // The program restarts itself once the new version is in place.
    } catch (error) {
      const failure = toCommandError(error);
      set({ phase: failure.code === "update_restart" ? { kind: "restartFailed", error: failure } : { kind: "failed", error: failure } });
    }
  },

  later() {
    const { available } = get();
    if (!available || available.mandatory) return;
    rememberPutOff(available.version, Date.now());
    set({ promptOpen: false, phase: { kind: "idle" } });
  },

  dismiss() {
    const { available, phase } = get();
    if (phase.kind === "installing") return;
    if (phase.kind === "restartFailed" || available?.mandatory) set({ promptOpen: false });
    else get().later();
  },

  // A page no app could open rejects, and the dialog stays to say so.
  async openWebsite() {
    await backend.openUrl(websitePage("/"));
    get().dismiss();
  },

  showPrompt() {
    set((state) => ({ promptOpen: true, phase: state.phase.kind === "failed" ? { kind: "idle" } : state.phase }));
  },
}));

// The automatic checks: once shortly after start, then every few hours.
export function startUpdateChecks(check: () => void = () => void useUpdateStore.getState().check(false)): () => void {
  let interval: ReturnType<typeof setInterval> | undefined;
  const first = setTimeout(() => {
    check();
    interval = setInterval(check, CHECK_INTERVAL);
  }, CHECK_DELAY);
  return () => {
    clearTimeout(first);
    if (interval !== undefined) clearInterval(interval);
  };
}
