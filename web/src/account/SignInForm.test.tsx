import { act, cleanup, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { appState, fakeProgram, renderWithKit, sampleAccount, tearDown } from "../settings/testing";
import { useAppStore } from "../stores/app";
import type { Handlers, installFakeBridge } from "../test/fakeBridge";
import { SignInForm } from "./SignInForm";

let bridge: ReturnType<typeof installFakeBridge>;
const signedIn = () => ({ kind: "signedIn", account: sampleAccount });

function start(handlers: Handlers = {}, interfaceLanguage = "en") {
  bridge = fakeProgram({
    send_sign_in_code: () => null,
    sign_in_with_password: signedIn,
    verify_sign_in_code: signedIn,
    register_account: signedIn,
    reset_password: signedIn,
    ...handlers,
  });
  appState({ interfaceLanguage, account: null });
  renderWithKit(<SignInForm />);
  return userEvent.setup({ advanceTimers: (ms) => vi.advanceTimersByTime(ms) });
}

beforeEach(() => vi.useFakeTimers({ shouldAdvanceTime: true }));
afterEach(() => {
  tearDown(bridge);
  vi.useRealTimers();
});

const input = (name: string) => screen.getByLabelText(name, { selector: "input" }) as HTMLInputElement;
const button = (name: string | RegExp) => screen.getByRole("button", { name });
const submit = (name: string) => screen.getAllByRole("button", { name }).find((b) => b.getAttribute("type") === "submit")!;
// The button at the e-mail field's end.
const codeButton = (emailLabel = "Email address") => input(emailLabel).nextElementSibling as HTMLButtonElement;
const commands = (name: string) => bridge.named(name).map((call) => call.args);

describe("SignInForm", () => {
  it.each([
    ["signIn", [], "Sign in to Kavo", "Sign in", "No account yet?"],
    ["signUp", ["Sign up"], "Create a Kavo account", "Sign up", "Already have an account?"],
    ["reset", ["Forgot password?"], "Choose a new password", "Save and sign in", "Back to sign in"],
  ])("%s mode: heading, submit and footer", async (_, clicks, heading, submitLabel, footer) => {
    const user = start();
    for (const name of clicks) await user.click(button(name));
    expect(screen.getByRole("heading", { name: heading })).toBeInTheDocument();
    expect(submit(submitLabel)).toBeInTheDocument();
    expect(screen.getByText(footer)).toBeInTheDocument();
  });

  it.each([
    ["signIn, password", [], { code: false, password: "Password", nickname: false, forgot: true }],
    ["signIn, email code", ["Email code"], { code: true, password: null, nickname: false, forgot: false }],
    ["signUp", ["Sign up"], { code: true, password: "Password (at least 8 characters)", nickname: true, forgot: false }],
    ["reset", ["Forgot password?"], { code: true, password: "Password (at least 8 characters)", nickname: false, forgot: false }],
  ])("%s shows its fields", async (_, clicks, shown) => {
    const user = start();
    for (const name of clicks) await user.click(screen.getByRole(name === "Email code" ? "tab" : "button", { name }));
    expect(screen.queryByLabelText("6-digit code") !== null).toBe(shown.code);
    expect(screen.queryByText("Get code") !== null).toBe(shown.code);
    expect(screen.queryByLabelText(/^Password/, { selector: "input" })?.getAttribute("placeholder") ?? null).toBe(shown.password);
    expect(screen.queryByPlaceholderText("Nickname (shown in the app and on the website)") !== null).toBe(shown.nickname);
    expect(screen.queryByText("Forgot password?") !== null).toBe(shown.forgot);
  });

  it("signs in with any address holding @ and a one-character password", async () => {
    const user = start();
    expect(submit("Sign in")).toBeDisabled();
    await user.type(input("Email address"), "  ann@example.com ");
    await user.type(input("Password"), "x");
    expect(submit("Sign in")).toBeEnabled();
    await user.keyboard("{Enter}");
    await waitFor(() => expect(useAppStore.getState().account).toEqual(sampleAccount));
    expect(commands("sign_in_with_password")).toEqual([{ email: "ann@example.com", password: "x" }]);
  });

  it("signs up only with a code, a nickname and 8 characters of password, in the interface language", async () => {
    const user = start({}, "ja");
    await user.click(screen.getByRole("button", { name: "新規登録" }));
    await user.type(input("メールアドレス"), "ann@example.com");
    await user.click(codeButton("メールアドレス"));
    await waitFor(() => expect(commands("send_sign_in_code")).toEqual([{ email: "ann@example.com", language: "ja", purpose: "REGISTER" }]));
    await user.type(input("6桁の確認コード"), "123456");
    // Six digits do not send by themselves here.
    expect(commands("register_account")).toEqual([]);
    await user.type(screen.getByPlaceholderText("ニックネーム（アプリとウェブサイトに表示されます）"), " Ann ");
    const password = screen.getByPlaceholderText("パスワード（8文字以上）");
    await user.type(password, "x");
    const send = submit("新規登録");
    expect(send).toBeDisabled();
    await user.type(password, "1234567");
    expect(send).toBeEnabled();
    await user.click(send);
    await waitFor(() =>
      expect(commands("register_account")).toEqual([
        { email: "ann@example.com", code: "123456", nickname: "Ann", password: "x1234567", language: "ja" },
      ]),
    );
  });

  it("asks for a code only with an @, then counts down from 60 s and signs in at the sixth digit", async () => {
    const user = start();
    await user.click(screen.getByRole("tab", { name: "Email code" }));
    await user.type(input("Email address"), "ann");
    expect(codeButton()).toBeDisabled();
    await user.type(input("Email address"), "@example.com");
    expect(codeButton()).toBeEnabled();
    await user.click(codeButton());
    await waitFor(() => expect(codeButton()).toHaveTextContent("60s"));
    expect(codeButton()).toBeDisabled();
    expect(screen.getByText("We sent a 6-digit code to ann@example.com. Enter it below.")).toBeInTheDocument();
    expect(commands("send_sign_in_code")).toEqual([{ email: "ann@example.com", language: "en", purpose: "SIGN_IN" }]);
    expect(input("6-digit code")).toHaveFocus();

    await act(async () => void vi.advanceTimersByTime(59_000));
    expect(codeButton()).toHaveTextContent("1s");
    await act(async () => void vi.advanceTimersByTime(1_000));
    expect(codeButton()).toHaveTextContent("Get code");
    expect(codeButton()).toBeEnabled();

    await user.type(input("6-digit code"), "12345");
    expect(commands("verify_sign_in_code")).toEqual([]);
    await user.type(input("6-digit code"), "6");
    await waitFor(() => expect(commands("verify_sign_in_code")).toEqual([{ email: "ann@example.com", code: "123456" }]));
    await waitFor(() => expect(useAppStore.getState().account).toEqual(sampleAccount));
  });

  it("shows a wrong code's text and keeps what was typed", async () => {
    const user = start({
      verify_sign_in_code: () => {
        throw { code: "code_wrong", detail: null };
      },
    });
    await user.click(screen.getByRole("tab", { name: "Email code" }));
    await user.type(input("Email address"), "ann@example.com");
    await user.click(codeButton());
    await waitFor(() => expect(codeButton()).toHaveTextContent("60s"));
    await user.type(input("6-digit code"), "000000");
    expect(await screen.findByRole("alert")).toHaveTextContent("That code is not right. Check it and try again.");
    expect(input("6-digit code")).toHaveValue("000000");
    expect(useAppStore.getState().account).toBeNull();
  });

  it("does not count down after a failed code request", async () => {
    const user = start({
      send_sign_in_code: () => {
        throw { code: "code_too_soon", detail: null };
      },
    });
    await user.click(button("Forgot password?"));
    await user.type(input("Email address"), "ann@example.com");
    await user.click(codeButton());
    expect(await screen.findByRole("alert")).toHaveTextContent("A code was sent a moment ago.");
    expect(codeButton()).toHaveTextContent("Get code");
    expect(codeButton()).toBeEnabled();
    expect(commands("send_sign_in_code")[0]).toMatchObject({ purpose: "RESET_PASSWORD" });
  });

  it("keeps the sent code for its minute when the form is built again, as when the window was closed and shown", async () => {
    let user = start();
    await user.click(button("Sign up"));
    await user.type(input("Email address"), "ann@example.com");
    await user.click(codeButton());
    await waitFor(() => expect(codeButton()).toHaveTextContent("60s"));
    cleanup();
    await act(async () => void vi.advanceTimersByTime(20_000));

    renderWithKit(<SignInForm />);
    user = userEvent.setup({ advanceTimers: (ms) => vi.advanceTimersByTime(ms) });
    expect(screen.getByRole("heading", { name: "Create a Kavo account" })).toBeInTheDocument();
    expect(input("Email address")).toHaveValue("ann@example.com");
    expect(screen.getByText("We sent a 6-digit code to ann@example.com. Enter it below.")).toBeInTheDocument();
    expect(codeButton()).toHaveTextContent("40s");
    expect(codeButton()).toBeDisabled();
    await user.type(input("6-digit code"), "123456");
    await user.type(screen.getByPlaceholderText("Nickname (shown in the app and on the website)"), "Ann");
    await user.type(screen.getByPlaceholderText("Password (at least 8 characters)"), "12345678");
    await user.click(submit("Sign up"));
    await waitFor(() => expect(useAppStore.getState().account).toEqual(sampleAccount));
    expect(commands("send_sign_in_code")).toHaveLength(1);
    expect(commands("register_account")).toMatchObject([{ email: "ann@example.com", code: "123456" }]);

    // Signed in, and after its minute, a new form starts afresh.
    cleanup();
    renderWithKit(<SignInForm />);
    expect(screen.getByRole("heading", { name: "Sign in to Kavo" })).toBeInTheDocument();
    expect(input("Email address")).toHaveValue("");
  });

  it("starts afresh once the sent code's minute is over", async () => {
    const user = start();
    await user.click(screen.getByRole("tab", { name: "Email code" }));
    await user.type(input("Email address"), "ann@example.com");
    await user.click(codeButton());
    await waitFor(() => expect(codeButton()).toHaveTextContent("60s"));
    cleanup();
    await act(async () => void vi.advanceTimersByTime(60_000));
    renderWithKit(<SignInForm />);
    expect(screen.queryByText(/We sent a 6-digit code/)).toBeNull();
    expect(screen.getByRole("tab", { name: "Password" })).toHaveAttribute("aria-selected", "true");
  });

  it("keeps the address and clears the password and the code when the mode changes", async () => {
    const user = start();
    await user.click(button("Sign up"));
    await user.type(input("Email address"), "ann@example.com");
    await user.click(codeButton());
    await waitFor(() => expect(codeButton()).toHaveTextContent("60s"));
    await user.type(input("6-digit code"), "123456");
    await user.type(screen.getByPlaceholderText("Password (at least 8 characters)"), "12345678");
    await user.click(button("Sign in"));
    expect(input("Email address")).toHaveValue("ann@example.com");
    expect(input("Password")).toHaveValue("");
    await user.click(screen.getByRole("tab", { name: "Email code" }));
    expect(input("6-digit code")).toHaveValue("");
    expect(screen.queryByText(/We sent a 6-digit code/)).toBeNull();
  });

  it("clears the failure when the method changes", async () => {
    const user = start({
      sign_in_with_password: () => {
        throw { code: "password_wrong", detail: null };
      },
    });
    await user.type(input("Email address"), "ann@example.com");
    await user.type(input("Password"), "wrong");
    await user.click(submit("Sign in"));
    expect(await screen.findByRole("alert")).toHaveTextContent("The email or password is not right.");
    await user.click(screen.getByRole("tab", { name: "Email code" }));
    expect(screen.queryByRole("alert")).toBeNull();
  });
});
