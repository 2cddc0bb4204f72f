// The tab the settings dialog shows when it opens.
export type SettingsTab = "general" | "account" | "shortcuts" | "service" | "about";

export const settingsTabs: readonly SettingsTab[] = ["general", "account", "shortcuts", "service", "about"];

export function isSettingsTab(value: string | null | undefined): value is SettingsTab {
  return settingsTabs.includes(value as SettingsTab);
}

// A page asked for wins; else General once translating can work, else where
// it is set up: Account for the hosted service, Service for the others.
export function firstTab(page: string | null, serviceReady: boolean, provider: string): SettingsTab {
  if (isSettingsTab(page)) return page;
  if (serviceReady) return "general";
  return provider === "hosted" ? "account" : "service";
}
