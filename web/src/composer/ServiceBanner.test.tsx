import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { initialAppState, useAppStore } from "../stores/app";
import { sampleSettings } from "../test/fakeBridge";
import { TooltipProvider } from "../ui";
import { ServiceBanner } from "./ServiceBanner";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

it("Try again shows that it tried, when the service is still out of reach at once", async () => {
  const failure = { code: "server_unreachable", detail: "Failed to connect to 127.0.0.1 port 18787 after 0 ms" };
  const refreshAccount = vi.fn(async () => useAppStore.setState({ accountFailure: { ...failure } }));
  useAppStore.setState({
    ...initialAppState,
    ready: true,
    serviceReady: true,
    account: undefined,
    accountFailure: failure,
    settings: { ...sampleSettings, provider: "hosted" },
    refreshAccount,
  });
  render(
    <TooltipProvider>
      <ServiceBanner />
    </TooltipProvider>,
  );
  const button = screen.getByRole("button", { name: "Try again" });
  await act(async () => fireEvent.click(button));
  expect(refreshAccount).toHaveBeenCalledTimes(1);
  expect(screen.getByRole("status")).toHaveTextContent("Could not reach Kavo. Check your network or proxy settings.");
  expect(screen.getByRole("button", { name: "Try again" })).toHaveAttribute("aria-busy", "true");
  await act(async () => vi.advanceTimersByTime(1000));
  expect(screen.getByRole("button", { name: "Try again" })).not.toHaveAttribute("aria-busy", "true");
});
