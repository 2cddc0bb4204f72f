import { describe, expect, it } from "vitest";
import { firstTab } from "./firstTab";

describe("firstTab", () => {
  it.each([
    ["a page given", "shortcuts", false, "hosted", "shortcuts"],
    ["the account page given while ready", "account", true, "hosted", "account"],
    ["service ready", null, true, "hosted", "general"],
    ["service ready with another provider", null, true, "claude", "general"],
    ["hosted and not ready", null, false, "hosted", "account"],
    ["another provider not ready", null, false, "custom", "service"],
    ["an unknown page", "nowhere", true, "hosted", "general"],
  ])("%s", (_, page, ready, provider, tab) => {
    expect(firstTab(page, ready, provider)).toBe(tab);
  });
});
