// The settings dialog: a column of tabs (a row in a narrow window) and the
// current tab's page. Every change is saved at once.
import { useState, type ComponentType } from "react";
import { Info, Keyboard, Server, SlidersHorizontal, UserRound } from "lucide-react";
import { useShallow } from "zustand/react/shallow";
import { AccountTab } from "../account/AccountTab";
import { useAppStore } from "../stores/app";
import { errorText } from "../texts/errorText";
import { useTexts } from "../texts/useTexts";
import type { Texts } from "../texts/tables";
import { cx, Dialog, DialogContent, DialogTitle } from "../ui";
import { AboutTab } from "./AboutTab";
import { firstTab, type SettingsTab } from "./firstTab";
import { GeneralTab } from "./GeneralTab";
import { PageHeading } from "./Page";
import { ServiceTab } from "./ServiceTab";
import { ShortcutsTab } from "./ShortcutsTab";

const tabs: Array<{ id: SettingsTab; label: (t: Texts) => string; icon: ComponentType<{ className?: string }> }> = [
  { id: "general", label: (t) => t.tabGeneral, icon: SlidersHorizontal },
  { id: "account", label: (t) => t.tabAccount, icon: UserRound },
  { id: "shortcuts", label: (t) => t.tabShortcuts, icon: Keyboard },
  { id: "service", label: (t) => t.tabService, icon: Server },
  { id: "about", label: (t) => t.tabAbout, icon: Info },
];

function TabPage({ tab, active }: { tab: SettingsTab; active: boolean }) {
  switch (tab) {
    case "general":
      return <GeneralTab active={active} />;
    case "account":
      return <AccountTab active={active} />;
    case "shortcuts":
      return <ShortcutsTab active={active} />;
    case "service":
      return <ServiceTab />;
    case "about":
      return <AboutTab />;
  }
}

// The tab to show, chosen anew each time the dialog opens or is sent to a page.
function useShownTab(open: boolean, page: string | null): [SettingsTab, (tab: SettingsTab) => void] {
  const [tab, setTab] = useState<SettingsTab>("general");
  const [seen, setSeen] = useState<{ open: boolean; page: string | null }>({ open: false, page: null });
  if (seen.open !== open || seen.page !== page) {
    setSeen({ open, page });
    if (open && (!seen.open || page !== null)) {
      const { serviceReady, settings } = useAppStore.getState();
      setTab(firstTab(page, serviceReady, settings.provider));
    }
  }
  return [tab, setTab];
}

function focusMessageBox(event: Event) {
  event.preventDefault();
  document.querySelector<HTMLTextAreaElement>("textarea")?.focus();
}

export function SettingsDialog() {
  const texts = useTexts();
  const { open, page, devBuild, signedOut, failure } = useAppStore(
    useShallow((s) => ({
      open: s.settingsOpen,
      page: s.settingsPage,
      devBuild: s.devBuild,
      signedOut: s.account === null,
      failure: s.settingsFailure,
    })),
  );
  const [tab, setTab] = useShownTab(open, page);
  const listed = tabs.filter((t) => t.id !== "service" || devBuild);
  const current = tabs.find((t) => t.id === tab)!;
  // Outside a development build the Service page can still be the one shown,
  // for a provider set by hand; it then has no heading.
  const heading = !(tab === "account" && signedOut) && (tab !== "service" || devBuild);

  return (
    <Dialog open={open} onOpenChange={(next) => useAppStore.getState().showSettings(next)}>
      <DialogContent
        aria-describedby={undefined}
        closeLabel={texts.done}
        onOpenAutoFocus={(event) => event.preventDefault()}
        onCloseAutoFocus={focusMessageBox}
        data-settings-dialog
        className={cx(
          "flex! overflow-hidden! p-0! max-w-none! max-h-none! max-sm:flex-col",
          "h-[min(680px,calc(100vh-3rem))]! w-[min(920px,calc(100vw-2.5rem))]!",
        )}
      >
        <nav
          className={cx(
            "flex w-52 shrink-0 flex-col gap-0.5 border-r border-line bg-surface-muted p-3",
            // Narrow, the tabs are a strip beside the close button; what does
            // not fit there goes on a second row rather than under a scroll bar.
            "max-sm:w-full max-sm:flex-row max-sm:flex-wrap max-sm:border-r-0 max-sm:border-b max-sm:pr-12",
          )}
        >
          <DialogTitle className="mb-3 px-2 pt-1 max-sm:sr-only">{texts.settings}</DialogTitle>
          {listed.map(({ id, label, icon: Icon }) => (
            <button
              key={id}
              type="button"
              data-tab={id}
              aria-current={id === tab ? "page" : undefined}
              onClick={() => setTab(id)}
              className={cx(
                "flex shrink-0 items-center gap-2 rounded-md px-2 py-1.5 text-left text-sm max-sm:gap-1.5 max-sm:px-1.5",
                id === tab ? "bg-accent-soft font-medium text-accent" : "text-fg hover:bg-surface",
              )}
            >
              <Icon className="size-4 shrink-0" aria-hidden />
              {label(texts)}
            </button>
          ))}
        </nav>
        <div className="min-w-0 flex-1 overflow-y-auto">
          <div className="mx-auto max-w-160 px-6 py-6" data-settings-page={tab}>
            {heading && <PageHeading>{current.label(texts)}</PageHeading>}
            {failure && (
              <p role="alert" data-settings-failure className="mb-4 rounded-md bg-danger-soft px-3 py-2 text-sm text-danger select-text">
                {errorText(texts, failure)}
              </p>
            )}
            <TabPage tab={tab} active={open} />
          </div>
        </div>
      </DialogContent>
    </Dialog>
  );
}
