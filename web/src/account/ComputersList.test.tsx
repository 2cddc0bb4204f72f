import { screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it } from "vitest";
import type { DeviceView } from "../backend/types";
import { appState, fakeProgram, renderWithKit, tearDown } from "../settings/testing";
import type { installFakeBridge } from "../test/fakeBridge";
import { ComputersList } from "./ComputersList";
import { longDate } from "./longDate";

let bridge: ReturnType<typeof installFakeBridge> | undefined;
afterEach(() => tearDown(bridge));

const device = (id: string, changes: Partial<DeviceView> = {}): DeviceView => ({
  id,
  name: `computer ${id}`,
  platform: "linux",
  signedInAt: "2026-01-02T10:00:00.000Z",
  lastSeenAt: "2026-03-05T12:00:00.000Z",
  current: false,
  ...changes,
});

describe("longDate", () => {
  it.each([
    ["en", "March 5, 2026"],
    ["ja", "2026年3月5日"],
    ["ko", "2026년 3월 5일"],
    ["zh-Hans", "2026年3月5日"],
  ])("%s writes %s", (language, text) => {
    expect(longDate("2026-03-05T12:00:00.000Z", language, "UTC")).toBe(text);
  });

  it.each([[""], [null], ["not a date"]])("%j gives nothing", (value) => {
    expect(longDate(value, "en")).toBe("");
  });
});

describe("ComputersList", () => {
  it.each([
    ["en", "Last used March 5, 2026", "This computer", "Sign out"],
    ["ja", "最終使用：2026年3月5日", "このコンピュータ", "ログアウト"],
    ["ko", "마지막 사용: 2026년 3월 5일", "이 컴퓨터", "로그아웃"],
    ["zh-Hans", "上次使用：2026年3月5日", "这台电脑", "退出登录"],
  ])("in %s: the last use as a long date, this computer without a sign-out", async (language, lastUsed, current, signOut) => {
    bridge = fakeProgram({ list_devices: () => [device("a", { current: true }), device("b")] });
    appState({ interfaceLanguage: language, account: null });
    renderWithKit(<ComputersList active />);
    expect(await screen.findByText(lastUsed)).toBeInTheDocument();
    expect(screen.getByText(current)).toBeInTheDocument();
    expect(screen.getAllByRole("button", { name: signOut })).toHaveLength(1);
    expect(document.querySelector("[data-device=a] button")).toBeNull();
  });

  it("lists again after removing a computer, even when the removal fails", async () => {
    const user = userEvent.setup();
    let devices = [device("a", { current: true }), device("b"), device("c")];
    bridge = fakeProgram({
      list_devices: () => devices,
      remove_device: ({ id }) => {
        if (id === "c") throw { code: "server_unreachable", detail: "offline" };
        devices = devices.filter((d) => d.id !== id);
        return null;
      },
    });
    appState();
    renderWithKit(<ComputersList active />);
    await screen.findByText("computer b");
    await user.click(document.querySelector<HTMLButtonElement>("[data-device=b] button")!);
    await waitFor(() => expect(screen.queryByText("computer b")).toBeNull());
    await user.click(document.querySelector<HTMLButtonElement>("[data-device=c] button")!);
    await waitFor(() => expect(bridge!.named("list_devices")).toHaveLength(3));
    expect(screen.getByText("computer c")).toBeInTheDocument();
    expect(bridge.named("remove_device").map((call) => call.args)).toEqual([{ id: "b" }, { id: "c" }]);
  });

  it("shows an empty list when the list cannot be read, and reads it only while active", async () => {
    bridge = fakeProgram({
      list_devices: () => {
        throw { code: "signed_out", detail: null };
      },
    });
    appState();
    const { rerender } = renderWithKit(<ComputersList active={false} />);
    expect(bridge.named("list_devices")).toHaveLength(0);
    rerender(<ComputersList active />);
    await waitFor(() => expect(bridge!.named("list_devices")).toHaveLength(1));
    expect(screen.getByText("Computers")).toBeInTheDocument();
    expect(screen.queryAllByRole("listitem")).toHaveLength(0);
  });
});
